// What a Java module declares about itself in its module-info.class: its name and the packages
// it exports to every module. Read from JARs of downloaded data, so every count and index is
// checked against the bytes that are there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kestro {

struct javaModuleDescriptor {
  std::string name;                   // "cpw.mods.bootstraplauncher"
  std::vector<std::string> exported;  // packages exported to every module, dotted ("a.b.c")
};

// Reads a compiled module declaration. A class file that is no module declaration, or whose
// bytes end or point outside themselves, is an error that names what is wrong.
result<javaModuleDescriptor> readModuleDescriptor(std::string_view classFile);

}  // namespace kestro
