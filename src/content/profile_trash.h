// The trash of deleted profiles, inside the data directory: each deleted profile is one folder
// trash/<id>-<Unix seconds>/ holding its entry of profiles.json (kestro-trash.json), its game
// folder (game/), its managed mods' backups (mod-backups/) and its removed mods (mod-trash/),
// moved there by renames inside the data directory. A profile is restored from it with them all,
// and is gone for good when it has been there 30 days or the player empties the trash.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"
#include "content/profiles.h"

namespace kestro {

inline constexpr auto trashKeptFor = std::chrono::days(30);
inline constexpr std::string_view builtInDeleteRefusal = "기본 프로필은 삭제할 수 없어요.";

// One deleted profile as the page lists it.
struct trashEntry {
  std::string Item;  // the folder's name inside trash/, what restoring names
  profile Deleted;
  timePoint DeletedAt{};
  timePoint ExpiresAt{};

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("item", &trashEntry::Item), jsonField("profile", &trashEntry::Deleted),
                      jsonField("deleted", &trashEntry::DeletedAt),
                      jsonField("expires", &trashEntry::ExpiresAt)};
  }
};

// Takes a stored profile out of profiles.json and moves its game folder and mod backups into a
// new folder of the trash. Moving is a rename inside the data directory, so a link inside the
// game folder moves as a link and what it points at is never touched. When a step fails, what
// was moved goes back and profiles.json keeps the profile.
result<trashEntry> moveToTrash(const dataPaths& paths, const profile& p);

// The deleted profiles, newest first. Entries kept longer than trashKeptFor are removed here
// first (links in them removed as links, never followed).
result<std::vector<trashEntry>> listTrash(const dataPaths& paths,
                                          timePoint now = std::chrono::system_clock::now());

// Puts a deleted profile back: its entry at the end of profiles.json and its folders where they
// were. Refused, with nothing changed, when its name is now another profile's or its folder's
// place is taken.
result<profile> restoreFromTrash(const dataPaths& paths, std::string_view item);

// Removes every deleted profile for good.
status emptyTrash(const dataPaths& paths);

}  // namespace kestro
