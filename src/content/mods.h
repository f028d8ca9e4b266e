// A profile's mods list as the page sees it (the client runtime's locked rows, then the user's
// own mods), imports and switching mods on and off.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"
#include "content/mod_status.h"
#include "content/mods_folder.h"
#include "content/profiles.h"

namespace kestro {

inline constexpr std::uint64_t importLimit = 80ull << 20;

// The client runtime's locked rows followed by the mods folder's rows.
result<std::vector<modStatus>> listMods(const dataPaths& paths, const profile& p);

// The row's mod is loaded by the next launch: an enabled JAR of the mods folder, or a mod the
// client runtime carries. A runtime mod counts before its file is in place (a profile never
// played has none yet), since every launch puts the runtime's files in place before the game
// starts; its row cannot be switched, so nothing else could ever make it count.
bool loadsAtLaunch(const modStatus& row);

// Some row has exactly this id and loadsAtLaunch.
bool activeMod(const std::vector<modStatus>& mods, std::string_view id);

// Each returns the notice the page shows on success.
result<std::string> importMod(const dataPaths& paths, std::string data, const profile& p);
result<std::string> toggle(const dataPaths& paths, const std::string& file, bool enabled, const profile& p);

}  // namespace kestro
