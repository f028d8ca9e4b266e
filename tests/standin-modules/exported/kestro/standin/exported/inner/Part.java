package kestro.standin.exported.inner;

/** Something in the package the module exports to one module only. */
public final class Part {
  private Part() {}
}
