package kestro.standin;

import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

/**
 * Plays the game for the launcher's tests: records how it was started into the working folder
 * and ends the way the test asked, optionally leaving a game log behind first.
 */
public final class Recorder {
  private Recorder() {}

  public static void run(String mainClass, String[] arguments) throws IOException {
    Path folder = Paths.get(System.getProperty("user.dir"));
    List<String> record = new ArrayList<>();
    record.add("main=" + mainClass);
    record.add("cwd=" + folder.toAbsolutePath());
    record.add("classpath=" + System.getProperty("java.class.path"));
    for (String jvm : ManagementFactory.getRuntimeMXBean().getInputArguments()) record.add("jvm=" + jvm);
    for (String argument : arguments) record.add("arg=" + argument);
    Files.write(folder.resolve("standin-record.txt"), record, StandardCharsets.UTF_8);

    if (!Files.exists(folder.resolve("standin-quiet.txt"))) {
      System.out.println("stand-in game started");
      System.err.println("stand-in game error stream");
    }

    Path log = folder.resolve("standin-log.txt");
    if (Files.exists(log)) {
      Files.createDirectories(folder.resolve("logs"));
      Files.copy(log, folder.resolve("logs").resolve("latest.log"),
          java.nio.file.StandardCopyOption.REPLACE_EXISTING);
    }
    // Stays "running" while the test holds it, so that the test can act during the game.
    Path hold = folder.resolve("standin-hold.txt");
    while (Files.exists(hold)) {
      try {
        Thread.sleep(20);
      } catch (InterruptedException e) {
        break;
      }
    }
    Path exit = folder.resolve("standin-exit.txt");
    int status = Files.exists(exit) ? Integer.parseInt(new String(Files.readAllBytes(exit), StandardCharsets.UTF_8).trim()) : 0;
    System.exit(status);
  }
}
