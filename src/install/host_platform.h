// Everything planning and launch code needs to know about the machine the game runs on.
#pragma once

#include <string>

namespace kestro {

struct hostPlatform {
  std::string osName;                 // "os.name" of library rules: "windows", "linux", "osx"
  std::string arch;                   // "os.arch" of library rules and ${arch}: "x86_64" style
  std::string javaRuntimeKey;         // key of the official Java runtime catalog: "windows-x64", "linux"
  std::string javaExecutable;         // the runtime's launcher without a console: "javaw.exe", "java"
  std::string javaConsoleExecutable;  // the runtime's console launcher: "java.exe", "java"
  std::string classPathSeparator;     // ";" or ":"
  std::string nativesKey;             // key of a library's "natives" map: "windows", "linux"

  bool operator==(const hostPlatform&) const = default;
};

hostPlatform windowsPlatform();
hostPlatform linuxPlatform();
// The platform this executable was built for.
hostPlatform currentPlatform();

}  // namespace kestro
