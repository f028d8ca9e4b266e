// Environment variables through the C runtime, whose copy is the process's own here.
#include "base/environment.h"

#include <cstdlib>

namespace kestro {

std::string environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace kestro
