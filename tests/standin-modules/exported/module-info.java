/** A module that exports its main package to everyone and another package to one module only. */
module kestro.standin.exported {
  exports kestro.standin.exported;
  exports kestro.standin.exported.inner to java.base;
}
