package kestro.standin;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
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
    record.add("command=" + System.getProperty("sun.java.command"));
    // "<pid>@<host>" on every Java the stand-in runs on, Java 8 included.
    String process = ManagementFactory.getRuntimeMXBean().getName();
    record.add("pid=" + process.substring(0, Math.max(process.indexOf('@'), 0)));
    for (String jvm : ManagementFactory.getRuntimeMXBean().getInputArguments()) record.add("jvm=" + jvm);
    for (String argument : arguments) record.add("arg=" + argument);
    // The arguments once more, each ended by a NUL byte, for arguments that hold a line feed.
    ByteArrayOutputStream exact = new ByteArrayOutputStream();
    for (String argument : arguments) {
      byte[] bytes = argument.getBytes(StandardCharsets.UTF_8);
      exact.write(bytes, 0, bytes.length);
      exact.write(0);
    }
    Files.write(folder.resolve("standin-arguments.bin"), exact.toByteArray());
    // Both before the record, so that a test that has seen the record knows them in place.
    // A hung game: the end a SIGTERM asks for never comes, since the JVM waits for its
    // shutdown hooks before it exits and this one never returns.
    if (Files.exists(folder.resolve("standin-ignore-term.txt"))) {
      Runtime.getRuntime().addShutdownHook(new Thread(() -> {
        while (true) {
          try {
            Thread.sleep(1000);
          } catch (InterruptedException e) {
            // still hung
          }
        }
      }));
    }
    // A program of the game's own (each line of the file one argument), as games start helpers.
    Path child = folder.resolve("standin-child.txt");
    if (Files.exists(child)) {
      new ProcessBuilder(Files.readAllLines(child, StandardCharsets.UTF_8))
          .directory(folder.toFile())
          .redirectErrorStream(true)
          .redirectOutput(ProcessBuilder.Redirect.appendTo(folder.resolve("standin-child.log").toFile()))
          .start();
    }
    // Moved into place whole, so that a test reading it while the game runs never sees half.
    Path written = folder.resolve("standin-record.txt.part");
    Files.write(written, record, StandardCharsets.UTF_8);
    Files.move(written, folder.resolve("standin-record.txt"), StandardCopyOption.REPLACE_EXISTING,
        StandardCopyOption.ATOMIC_MOVE);

    if (!Files.exists(folder.resolve("standin-quiet.txt"))) {
      System.out.println("stand-in game started");
      System.err.println("stand-in game error stream");
    }

    Path log = folder.resolve("standin-log.txt");
    if (Files.exists(log)) {
      Files.createDirectories(folder.resolve("logs"));
      Files.copy(log, folder.resolve("logs").resolve("latest.log"), StandardCopyOption.REPLACE_EXISTING);
    }
    // The game's own crash report, named the way the game names it.
    Path crash = folder.resolve("standin-crash-report.txt");
    if (Files.exists(crash)) {
      Files.createDirectories(folder.resolve("crash-reports"));
      Files.copy(crash, folder.resolve("crash-reports").resolve("crash-2026-01-01_00.00.00-client.txt"),
          StandardCopyOption.REPLACE_EXISTING);
    }
    // Stays "running" while the test holds it, so that the test can act during the game; with
    // ticks it writes a line now and then, so that a test sees its output go on.
    Path hold = folder.resolve("standin-hold.txt");
    boolean ticks = Files.exists(folder.resolve("standin-ticks.txt"));
    for (long tick = 0; Files.exists(hold); ++tick) {
      if (ticks && tick % 5 == 0) {
        System.out.println("stand-in tick " + tick / 5);
        System.out.flush();
      }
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
