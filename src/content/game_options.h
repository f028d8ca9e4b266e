// The game's own settings file (options.txt) for a profile that has none yet: the player's
// keys, language and video settings follow them into every new profile instead of starting
// from the game's defaults.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "content/data_paths.h"
#include "content/profiles.h"

namespace kestro {

// A settings file larger than this is nothing the game wrote; it is passed over.
inline constexpr std::uint64_t gameOptionsLimit = 2ull << 20;

// Gives the profile an options.txt when nothing is at that name: a copy of the first usable one
// of the built-in Fabric profile's, the built-in vanilla profile's and the official game
// folder's. Usable means a regular file (not a link) of at most gameOptionsLimit bytes. Never
// replaces anything, never leaves a partial file; finding no source is no error.
status inheritGameOptions(const dataPaths& paths, const profile& p);

}  // namespace kestro
