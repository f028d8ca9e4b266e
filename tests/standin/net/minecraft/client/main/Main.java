package net.minecraft.client.main;

/** The stand-in game's entry point under the official main class. */
public final class Main {
  public static void main(String[] arguments) throws Exception {
    kestro.standin.Recorder.run("net.minecraft.client.main.Main", arguments);
  }
}
