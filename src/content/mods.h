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

// Some row has exactly this id and loadsAtLaunch.
bool activeMod(const std::vector<modStatus>& mods, std::string_view id);

// Each returns the notice the page shows on success.
result<std::string> importMod(const dataPaths& paths, const std::string& data, const profile& p);
// Switching off, like removing, is refused while an enabled mod needs the mod. Switching on a
// mod whose requirements are off is refused too, unless withRequired asks to switch them on with
// it.
result<std::string> toggle(const dataPaths& paths, const std::string& file, bool enabled, const profile& p,
                           bool withRequired = false);

// The answer of a removal: its notice, and the mods that only the removed ones needed, which the
// page offers to remove too.
struct modRemoval {
  std::string Message;
  std::vector<modLink> Orphans;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("message", &modRemoval::Message), jsonField("orphans", &modRemoval::Orphans)};
  }
};

// Moves the named files of the mods folder to the profile's trash of removed mods, all of them or
// none when an enabled mod that stays needs one of them.
result<modRemoval> removeMods(const dataPaths& paths, const std::vector<std::string>& files,
                              const profile& p);

// Puts a removed mod back into the mods folder; refused when its name is taken or a mod of the
// same id is installed.
result<std::string> restoreMod(const dataPaths& paths, std::string_view item, const profile& p);

}  // namespace kestro
