package kestro.standin;

/** A game whose main throws, for the tests of how a failed start ends. */
public final class Fails {
  public static void main(String[] arguments) {
    throw new IllegalStateException("stand-in failure with " + arguments.length + " arguments");
  }
}
