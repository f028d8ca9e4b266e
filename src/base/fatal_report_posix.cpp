// No message box here: standard error is where a fatal error goes.
#include "base/fatal_report.h"

namespace kestro {

void reportFatal(const error&) {
  // A desktop without the Windows message box gets the error on standard error, which main
  // writes in every case.
}

}  // namespace kestro
