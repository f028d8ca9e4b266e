package kestro.standin.exported;

/** The main class of a module that exports it. */
public final class Main {
  private Main() {}

  public static void main(String[] arguments) {
    System.out.println("started in " + Main.class.getModule().getName());
  }
}
