package kestro.standin.installer;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

/**
 * Plays the Forge installer for the launcher's tests. Run as the launcher runs the real one
 * (java -Djava.awt.headless=true -jar installer.jar --installClient folder), it reads the install
 * profile and version document of its own archive, checks that the folder was laid out the way
 * the real installer needs it, and writes every file the install profile's data names and every
 * library of the version document without an address, each with content the tests can compute
 * ("kestro stand-in output <coordinate>\n"). Files in the folder change what it does:
 * standin-installer-hang.txt makes it wait until it is killed, standin-installer-wrong.txt makes
 * it change one byte of everything it writes, standin-installer-exit.txt holds a status to exit
 * with after writing. It records how it was started in standin-installer-record.txt.
 */
public final class Installer {
  private Installer() {}

  public static void main(String[] arguments) throws Exception {
    Path cwd = Paths.get(System.getProperty("user.dir")).toAbsolutePath();
    List<String> record = new ArrayList<String>();
    record.add("cwd=" + cwd);
    record.add("pid=" + ManagementFactory.getRuntimeMXBean().getName().split("@")[0]);
    record.add("headless=" + System.getProperty("java.awt.headless"));
    for (String argument : arguments) record.add("arg=" + argument);
    Files.write(cwd.resolve("standin-installer-record.txt"), record, StandardCharsets.UTF_8);
    System.out.println("stand-in Forge installer");
    System.out.flush();

    if (arguments.length != 2 || !arguments[0].equals("--installClient")) {
      System.err.println("usage: --installClient <folder>");
      System.exit(2);
    }
    Path root = Paths.get(arguments[1]);
    if (Files.exists(root.resolve("standin-installer-hang.txt"))) {
      System.out.println("waiting until stopped");
      System.out.flush();
      while (true) Thread.sleep(1000);
    }

    Map<String, Object> profile;
    Map<String, Object> version;
    try (ZipFile own = new ZipFile(ownArchive().toFile(), StandardCharsets.UTF_8)) {
      profile = Json.object(Json.parse(entry(own, "install_profile.json")));
      version = Json.object(Json.parse(entry(own, "version.json")));
    }

    String game = Json.string(profile.get("minecraft"));
    List<Path> needed = new ArrayList<Path>();
    needed.add(root.resolve("versions").resolve(game).resolve(game + ".json"));
    needed.add(root.resolve("versions").resolve(game).resolve(game + ".jar"));
    needed.add(root.resolve("launcher_profiles.json"));
    for (Object library : Json.array(profile.get("libraries"))) {
      Map<String, Object> artifact = artifactOf(library);
      if (!Json.string(artifact.get("url")).isEmpty())
        needed.add(root.resolve("libraries").resolve(Json.string(artifact.get("path"))));
    }
    for (Path file : needed) {
      if (!Files.isRegularFile(file)) {
        System.err.println("missing " + file);
        System.exit(3);
      }
    }

    // What the processors would make: relative path under libraries → the coordinate it stands for.
    Map<String, String> outputs = new TreeMap<String, String>();
    for (Map.Entry<String, Object> data : Json.object(profile.get("data")).entrySet()) {
      String client = Json.string(Json.object(data.getValue()).get("client"));
      if (client.startsWith("[") && client.endsWith("]")) {
        String coordinate = client.substring(1, client.length() - 1);
        outputs.put(mavenPath(coordinate), coordinate);
      }
    }
    for (Object library : Json.array(version.get("libraries"))) {
      Map<String, Object> artifact = artifactOf(library);
      if (Json.string(artifact.get("url")).isEmpty() && !Json.string(artifact.get("path")).isEmpty())
        outputs.put(Json.string(artifact.get("path")), Json.string(Json.object(library).get("name")));
    }
    boolean wrong = Files.exists(root.resolve("standin-installer-wrong.txt"));
    for (Map.Entry<String, String> output : outputs.entrySet()) {
      byte[] content = ("kestro stand-in output " + output.getValue() + "\n").getBytes(StandardCharsets.UTF_8);
      if (wrong) content[content.length - 1] ^= 1;
      Path file = root.resolve("libraries").resolve(output.getKey());
      Files.createDirectories(file.getParent());
      Files.write(file, content);
      System.out.println("wrote " + output.getKey());
    }
    System.err.println("stand-in Forge installer done");

    Path exit = root.resolve("standin-installer-exit.txt");
    if (Files.exists(exit)) {
      System.exit(Integer.parseInt(new String(Files.readAllBytes(exit), StandardCharsets.UTF_8).trim()));
    }
  }

  private static Path ownArchive() throws Exception {
    return Paths.get(Installer.class.getProtectionDomain().getCodeSource().getLocation().toURI());
  }

  private static String entry(ZipFile archive, String name) throws IOException {
    ZipEntry found = archive.getEntry(name);
    if (found == null) throw new IOException("no " + name + " in the installer");
    try (InputStream in = archive.getInputStream(found)) {
      ByteArrayOutputStream bytes = new ByteArrayOutputStream();
      byte[] buffer = new byte[8192];
      for (int got; (got = in.read(buffer)) > 0; ) bytes.write(buffer, 0, got);
      return new String(bytes.toByteArray(), StandardCharsets.UTF_8);
    }
  }

  private static Map<String, Object> artifactOf(Object library) {
    return Json.object(Json.object(Json.object(library).get("downloads")).get("artifact"));
  }

  // group:artifact:version[:classifier][@extension] → its repository path.
  private static String mavenPath(String coordinate) {
    String extension = "jar";
    int at = coordinate.indexOf('@');
    if (at >= 0) {
      extension = coordinate.substring(at + 1);
      coordinate = coordinate.substring(0, at);
    }
    String[] parts = coordinate.split(":");
    StringBuilder file = new StringBuilder(parts[1]);
    for (int i = 2; i < parts.length; i++) file.append('-').append(parts[i]);
    return parts[0].replace('.', '/') + "/" + parts[1] + "/" + parts[2] + "/" + file + "." + extension;
  }
}
