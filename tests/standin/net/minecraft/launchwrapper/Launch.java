package net.minecraft.launchwrapper;

/** The stand-in game's entry point under the main class of legacy Forge. */
public final class Launch {
  public static void main(String[] arguments) throws Exception {
    kestro.standin.Recorder.run("net.minecraft.launchwrapper.Launch", arguments);
  }
}
