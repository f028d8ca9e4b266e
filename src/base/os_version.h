// The version of the operating system, as the game's rules and the launch arguments name it.
#pragma once

#include <string>

namespace kestro {

// "major.minor.build" of the operating system, or "" when it cannot be read.
std::string osVersion();

}  // namespace kestro
