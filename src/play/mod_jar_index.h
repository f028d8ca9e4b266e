// What each JAR in a profile's mods folder says about itself: its mod id, display name and
// version from its own metadata, the mixin configs it brings and the Java packages its classes
// live in. Crash analysis uses it to turn a stack frame or a mixin config into the mod behind it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

struct modJarInfo {
  std::string File;  // the name in the mods folder
  std::string ID;
  std::string Name;
  std::string Version;
  std::vector<std::string> MixinConfigs;  // file names inside the JAR, e.g. "sodium.mixins.json"
  std::vector<std::string> Packages;      // dotted, sorted, each package that holds a class
};

// The enabled JARs of a mods folder in name order. A JAR that cannot be opened or declares no
// metadata is still listed with its packages, so its code can be traced to its file.
std::vector<modJarInfo> indexModJars(const std::filesystem::path& modsFolder);

// One JAR given as its bytes (tests build them in memory).
modJarInfo indexModJarBytes(std::string bytes, std::string fileName);

// The mod whose JAR holds the class (dotted or slashed name), or nothing. The longest package
// that matches wins, so a library shaded inside one mod does not claim another's code.
const modJarInfo* modOwningClass(const std::vector<modJarInfo>& jars, std::string_view className);

// The mod that brings a mixin config of this file name, or nothing.
const modJarInfo* modOwningMixinConfig(const std::vector<modJarInfo>& jars, std::string_view config);

}  // namespace kestro
