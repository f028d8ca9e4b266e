// The kernel's release, the nearest thing POSIX has to the Windows version.
#include <sys/utsname.h>

#include "base/os_version.h"

namespace kestro {

std::string osVersion() {
  utsname name{};
  if (uname(&name) != 0) return "";
  return name.release;
}

}  // namespace kestro
