// How a fatal start-up error reaches a user who may have no console to read it on.
#pragma once

#include "base/error.h"

namespace kestro {

// Shows a fatal start-up error to the user (a message box on Windows).
void reportFatal(const error& e);

}  // namespace kestro
