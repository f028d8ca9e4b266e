package net.fabricmc.loader.impl.launch.knot;

/** The stand-in game's entry point under the loader's main class. */
public final class KnotClient {
  public static void main(String[] arguments) throws Exception {
    kestro.standin.Recorder.run("net.fabricmc.loader.impl.launch.knot.KnotClient", arguments);
  }
}
