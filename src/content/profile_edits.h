// Changing profiles after they were made: editing a stored profile in place, duplicating any
// profile with its game folder, the memory a profile should ask for on this machine, and the
// profile the player last chose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "content/data_paths.h"
#include "content/profiles.h"
#include "net/http.h"

namespace kestro {

inline constexpr std::string_view builtInEditRefusal =
    "기본 프로필은 편집할 수 없어요. 복제한 뒤 바꿔 주세요.";

// An edited profile, and how many of its mods were made for the version or loader it had.
struct profileEdit {
  profile edited;
  std::size_t modsMayNotLoad = 0;
};

// Replaces a stored profile's name, version, loader and memory, checked as create checks them.
// The game folder stays where it is, mods folder included.
result<profileEdit> editProfile(const dataPaths& paths, httpClient& client, const profile& current,
                                const profileDraft& request);

// Makes a stored profile play with the account of playerID, or with whoever is signed in when
// it is empty. The caller checks that the account is signed in; the id is checked here.
result<profile> bindAccount(const dataPaths& paths, const profile& current, const std::string& playerID);

// The notice of an edit: the mods that may not load are counted in it.
std::string editNotice(const profileEdit& done);

// A duplicated profile, and how many links and other special entries its copy left out.
struct profileCopy {
  profile created;
  std::size_t linksLeftOut = 0;
};

// "<name> 사본", then "<name> 사본 2", … : the first that no profile has, the name shortened so
// that the whole stays within 30 characters.
std::string copyName(const std::vector<profile>& all, std::string_view name);

// Stores a new profile like source (version, loader, memory) under a copy name, with a copy of
// its game folder when it has one: worlds, options, mods, resource packs, but not its logs,
// crash reports or our own files. The copy is assembled beside the game folders and renamed into
// place; nothing of it stays when any step fails.
result<profileCopy> duplicateProfile(const dataPaths& paths, const profile& source);

std::string duplicateNotice(const profileCopy& done);

// The memory in whole gigabytes a profile should ask for on a machine with this much physical
// memory: about a quarter of it, half for a Fabric profile with many mods, always 2 to 8; 4 when
// the machine's memory is unknown (0).
long long suggestedRAM(std::uint64_t physicalBytes, const profile& p, std::size_t modCount);

// The most a profile may ask for before the page warns: about three quarters of the physical
// memory; 24 (the most there is) when the memory is unknown.
long long warnAboveRAM(std::uint64_t physicalBytes);

// Keeps the profile the player chose, for the page after a restart of the launcher or of the
// browser window.
status rememberSelection(const dataPaths& paths, std::string_view profileID);
// The profile last kept, or "" when none was.
std::string rememberedSelection(const dataPaths& paths);

}  // namespace kestro
