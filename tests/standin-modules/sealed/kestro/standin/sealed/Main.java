package kestro.standin.sealed;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;

/**
 * A game whose main class lies in a module that does not export it. A named module cannot read
 * the class path, so it records its arguments itself, the way the stand-in game does: each one
 * ended by a NUL byte, in the working folder.
 */
public final class Main {
  public static void main(String[] arguments) throws IOException {
    ByteArrayOutputStream exact = new ByteArrayOutputStream();
    for (String argument : arguments) {
      byte[] bytes = argument.getBytes(StandardCharsets.UTF_8);
      exact.write(bytes, 0, bytes.length);
      exact.write(0);
    }
    Files.write(Paths.get("standin-arguments.bin"), exact.toByteArray());
    System.out.println("started in " + Main.class.getModule().getName());
  }
}
