// Bringing the player's existing setup from the official game folder into a profile folder:
// game options, the server list and single-player worlds. Nothing in a profile folder is ever
// overwritten and the official folder is only read. Also the path comparison the official
// launcher's entries are judged by.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "content/data_paths.h"
#include "content/profiles.h"

namespace kestro {

// What a world copy is assembled in, inside the profile's saves folder, before it is renamed
// into place.
inline constexpr std::string_view worldCopyPrefix = ".kestro-copy-";

// Copies a regular file to a destination that must not exist yet (kind alreadyExists otherwise,
// the destination untouched), creating it with mode 0600. A source that is not a regular file
// (a folder, a link, a device) is skipped without error; a missing one fails with kind notFound.
// A failed copy leaves no destination.
status copyNewGameFile(const std::filesystem::path& source, const std::filesystem::path& destination);

// Which entries a tree copy leaves out, by their path relative to the top of the tree; a folder
// left out is not entered.
using copyLeaveOut = std::function<bool(const std::filesystem::path& relative)>;

// Fills copy, an existing empty folder, with the tree at source: folders 0700, regular files
// 0600, links and other non-regular entries left out and never followed, and whatever leaveOut
// names. The first failure ends it. Returns how many links and other non-regular entries were
// left out.
result<std::size_t> copyTreeInto(const std::filesystem::path& source, const std::filesystem::path& copy,
                                 const copyLeaveOut& leaveOut);

// Copies one world folder: assembled in a new ".kestro-copy-" folder inside saves (folders 0700,
// "session.lock" at any depth left out, links and other non-regular entries left out and never
// followed), then renamed to target when nothing is there. The temporary folder never stays.
status copyWorld(const std::filesystem::path& source, const std::filesystem::path& target,
                 const std::filesystem::path& saves);

// Copies options.txt, servers.dat and the worlds the profile lacks from the official game
// folder. The reply says how many worlds this call copied. A failed world ends the import; the
// worlds copied before it stay.
result<std::string> importLocalGame(const dataPaths& paths, const profile& p);

// Whether two paths name the same place by Windows rules, on every platform: both cleaned
// lexically ("/" read as "\", repeated separators, "." and ".." resolved, a trailing separator
// dropped), then compared without regard to letter case.
bool samePath(std::string_view first, std::string_view second);

}  // namespace kestro
