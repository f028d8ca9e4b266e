package cpw.mods.bootstraplauncher;

/** The stand-in game's entry point under the main class of modern Forge. */
public final class BootstrapLauncher {
  public static void main(String[] arguments) throws Exception {
    kestro.standin.Recorder.run("cpw.mods.bootstraplauncher.BootstrapLauncher", arguments);
  }
}
