package dev.kestro.ulvo;

import java.io.IOException;
import java.io.InputStream;
import java.lang.instrument.Instrumentation;
import java.util.Properties;

/**
 * The ulvo runtime, started by the launcher as -javaagent:ulvo-runtime.jar=<target>. The target
 * names one game/<target>.properties inside this JAR; the agent records which one it found so
 * that the rest of the runtime, and anyone looking at the game process, can see it.
 *
 * Built for Java 8 bytecode and Java 8 APIs only: old game versions still run on Java 8.
 */
public final class RuntimeAgent {
  static final String TARGET_PROPERTY = "ulvo.runtime.target";

  private RuntimeAgent() {}

  public static void premain(String argument, Instrumentation instrumentation) {
    start(argument);
  }

  public static void agentmain(String argument, Instrumentation instrumentation) {
    start(argument);
  }

  // An exception out of premain stops the JVM before the game starts, so whatever goes wrong
  // here ends in "no runtime", never in "no game".
  private static void start(String argument) {
    try {
      String target = argument == null ? "" : argument.trim();
      if (!isTargetName(target)) return;
      Properties settings = load(target);
      if (settings == null) return;
      System.setProperty(TARGET_PROPERTY, settings.getProperty("target", target));
    } catch (Throwable ignored) {
      // See above: the game must start even when the runtime cannot.
    }
  }

  // Targets are plain version names; anything else would let the argument reach outside game/.
  static boolean isTargetName(String target) {
    if (target.isEmpty() || target.length() > 64) return false;
    if (target.startsWith(".") || target.contains("..")) return false;
    for (int i = 0; i < target.length(); i++) {
      char c = target.charAt(i);
      boolean allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
          || c == '.' || c == '-' || c == '_';
      if (!allowed) return false;
    }
    return true;
  }

  private static Properties load(String target) throws IOException {
    InputStream stream = RuntimeAgent.class.getResourceAsStream("/game/" + target + ".properties");
    if (stream == null) return null;
    try {
      Properties settings = new Properties();
      settings.load(stream);
      return settings;
    } finally {
      stream.close();
    }
  }
}
