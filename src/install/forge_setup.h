// What a modern Forge profile's plan carries into the steps after the downloads: the build
// folder the Forge installer installs into, what it needs from the base version, and the files
// the installer itself produces.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "net/downloads.h"

namespace kestro {

struct forgeSetup {
  std::filesystem::path root;  // <data dir>/game-cache/forge/<build>; its "libraries" folder holds the output
  std::filesystem::path installer;   // the installer jar
  std::filesystem::path parentJSON;  // the base version's client.json
  std::filesystem::path parentJAR;   // the base version's client jar
  std::string game;                  // the game version
  std::string version;               // the Forge layer's id; what the completion receipt records
  // Files without a download address: the installer writes them, and they are verified against
  // their digests after it ran.
  std::vector<downloadJob> generated;
};

}  // namespace kestro
