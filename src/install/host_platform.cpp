/*
 * Fills hostPlatform by position for two fixed x86_64 systems; _WIN32 picks one at compile time,
 * with Linux as the fallback.
 */
#include "install/host_platform.h"

namespace kestro {

hostPlatform windowsPlatform() {
  return {"windows", "x86_64", "windows-x64", "javaw.exe", "java.exe", ";", "windows"};
}

hostPlatform linuxPlatform() { return {"linux", "x86_64", "linux", "java", "java", ":", "linux"}; }

hostPlatform currentPlatform() {
#ifdef _WIN32
  return windowsPlatform();
#else
  return linuxPlatform();
#endif
}

}  // namespace kestro
