// What a modern Forge profile's plan carries into the steps after the downloads: where the Forge
// installer's output lives and the files the installer itself produces.
#pragma once

#include <filesystem>
#include <vector>

#include "net/downloads.h"

namespace kestro {

struct forgeSetup {
  std::filesystem::path root;  // <data dir>/game-cache/forge/<build>; its "libraries" folder holds the output
  // Library files without a download address: the installer writes them, and they are verified
  // against their digests after it ran.
  std::vector<downloadJob> generated;
};

}  // namespace kestro
