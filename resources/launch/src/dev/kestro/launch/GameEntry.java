package dev.kestro.launch;

import java.io.DataInputStream;
import java.io.EOFException;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.io.UnsupportedEncodingException;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * The main class the launcher starts the game with. Every user on a machine can read a process's
 * command line, so the game's own main class and arguments (the access token among them) never
 * appear there: the launcher writes them to this process's standard input and closes it, and this
 * class hands them to the game's main(String[]) exactly as the command line would have.
 *
 * The input, in this order: the header "kestro-launch 1\n"; the number of strings that follow
 * (a 4-byte big-endian integer, at least 2); each string as its byte length (4-byte big-endian)
 * and its UTF-8 bytes; then the end of the input. The strings: the game's main class, the class
 * path the game is to see, the game's arguments. Lengths rather than separators, so that an
 * argument may hold any character, line feeds included. Once it is read, the game's standard
 * input is at its end, as it always was: the game was started with nothing to read there.
 *
 * Built for Java 8 bytecode and Java 8 APIs only: old game versions still run on Java 8.
 */
public final class GameEntry {
  static final String HEADER = "kestro-launch 1\n";
  // Far above any real launch; a count or length beyond them is a broken input, not a game.
  static final int MAX_STRINGS = 1 << 16;
  static final int MAX_INPUT_BYTES = 64 << 20;

  private GameEntry() {}

  /** What the launcher handed over. */
  static final class Launch {
    final String mainClass;
    final String classPath;
    final String[] arguments;

    Launch(String mainClass, String classPath, String[] arguments) {
      this.mainClass = mainClass;
      this.classPath = classPath;
      this.arguments = arguments;
    }
  }

  // The game's exceptions leave main unchanged, so an uncaught one ends the JVM as it always
  // did: its stack trace on standard error and exit status 1.
  public static void main(String[] ignored) throws Throwable {
    Launch launch;
    try {
      launch = read(System.in);
    } catch (IOException e) {
      exit("Kestro 런처가 보낸 실행 정보를 읽을 수 없어요: " + e.getMessage());
      return;
    }

    // The launcher put this class's JAR at the end of the class path; the game sees the class
    // path, and the command, that its own start would have given it.
    System.setProperty("java.class.path", launch.classPath);
    StringBuilder command = new StringBuilder(launch.mainClass);
    for (String argument : launch.arguments) command.append(' ').append(argument);
    System.setProperty("sun.java.command", command.toString());

    Method main = mainMethod(launch.mainClass);
    try {
      main.invoke(null, (Object) launch.arguments);
    } catch (InvocationTargetException e) {
      Throwable thrown = e.getCause();
      throw thrown != null ? thrown : e;
    } catch (IllegalAccessException e) {
      // Reflection, unlike the java command, is held to what a module exports; the launcher adds
      // the export for a main class whose module keeps its package to itself.
      exit("Error: Main method not accessible in class " + launch.mainClass + ": " + e.getMessage());
    }
  }

  // Found the way the java command finds a main class: through the system class loader, which
  // also reaches the modules of the module path, and only a public static void main(String[]).
  // The messages are the java command's own.
  private static Method mainMethod(String name) {
    Class<?> game;
    try {
      game = Class.forName(name, false, ClassLoader.getSystemClassLoader());
    } catch (ClassNotFoundException | LinkageError e) {
      exit("Error: Could not find or load main class " + name + "\nCaused by: " + e);
      return null;
    }
    Method main;
    try {
      main = game.getMethod("main", String[].class);
    } catch (NoSuchMethodException e) {
      exit("Error: Main method not found in class " + name
          + ", please define the main method as:\n   public static void main(String[] args)");
      return null;
    }
    if (!Modifier.isStatic(main.getModifiers())) exit("Error: Main method is not static in class " + name);
    if (main.getReturnType() != void.class)
      exit("Error: Main method must return a value of type void in class " + name);
    // The java command calls main whatever the class's own access; reflection needs leave to.
    try {
      main.setAccessible(true);
    } catch (RuntimeException notOpen) {
      // A class in a module that does not open its package: a public class still works.
    }
    return main;
  }

  static Launch read(InputStream stream) throws IOException {
    DataInputStream in = new DataInputStream(stream);
    byte[] header = HEADER.getBytes(StandardCharsets.US_ASCII);
    byte[] got = new byte[header.length];
    try {
      in.readFully(got);
      if (!Arrays.equals(got, header)) throw new IOException("the input does not begin with the launch header");
      int count = in.readInt();
      if (count < 2 || count > MAX_STRINGS) throw new IOException("the input announces " + count + " strings");
      String[] strings = new String[count];
      long total = 0;
      for (int i = 0; i < count; i++) {
        int length = in.readInt();
        total += Math.max(length, 0);
        if (length < 0 || total > MAX_INPUT_BYTES)
          throw new IOException("string " + i + " announces " + length + " bytes");
        byte[] bytes = new byte[length];
        in.readFully(bytes);
        strings[i] = utf8(bytes, i);
      }
      if (in.read() != -1) throw new IOException("the input goes on after its last string");
      if (strings[0].isEmpty()) throw new IOException("the main class is empty");
      return new Launch(strings[0], strings[1], Arrays.copyOfRange(strings, 2, count));
    } catch (EOFException e) {
      throw new IOException("the input ended early");
    }
  }

  private static String utf8(byte[] bytes, int index) throws IOException {
    try {
      return StandardCharsets.UTF_8.newDecoder()
          .onMalformedInput(CodingErrorAction.REPORT)
          .onUnmappableCharacter(CodingErrorAction.REPORT)
          .decode(ByteBuffer.wrap(bytes))
          .toString();
    } catch (CharacterCodingException e) {
      throw new IOException("string " + index + " is not UTF-8");
    }
  }

  // Written as UTF-8 whatever the platform's encoding, so that the launch log reads the same on
  // every system. Only the JVM itself has written there before: the game has not started.
  private static void exit(String message) {
    PrintStream errors;
    try {
      errors = new PrintStream(new FileOutputStream(FileDescriptor.err), true, "UTF-8");
    } catch (UnsupportedEncodingException impossible) {
      errors = System.err;
    }
    errors.println(message);
    errors.flush();
    System.exit(1);
  }
}
