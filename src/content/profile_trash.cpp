#include "content/profile_trash.h"

#include <algorithm>

#include "base/file_removal.h"
#include "base/files.h"
#include "base/patterns.h"
#include "base/utf8_path.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view trashRecordName = "kestro-trash.json";
constexpr std::string_view trashGameFolderName = "game";
constexpr std::string_view trashModBackupsName = "mod-backups";
constexpr std::string_view trashRemovedModsName = "mod-trash";
constexpr std::string_view trashTemporaryPrefix = ".kestro-trash-";

// What a trash folder remembers of its profile.
struct trashRecord {
  profile Profile;
  timePoint Deleted{};
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("profile", &trashRecord::Profile),
                      jsonField("deleted", &trashRecord::Deleted)};
  }
};

// Something stands at the path (a link counts, and is never followed).
result<bool> entryStandsAt(const fs::path& path) {
  auto type = entryType(path);
  if (type) return true;
  if (type.error().is(errorKind::notFound)) return false;
  return fail(type.error());
}

// Renames from to to when something is at from; says whether it moved.
result<bool> renameIfPresent(const fs::path& from, const fs::path& to) {
  auto there = entryStandsAt(from);
  if (!there) return fail(there.error());
  if (!*there) return false;
  std::error_code code;
  fs::rename(from, to, code);
  if (code) return fail(fileError("rename", from, code));
  return true;
}

// The folders of a profile and their places inside a trash folder.
struct trashedFolder {
  fs::path home;
  std::string_view inTrash;
};

std::vector<trashedFolder> trashedFoldersOf(const dataPaths& paths, std::string_view profileID) {
  return {{paths.gameDir(profileID), trashGameFolderName},
          {paths.modBackups(profileID), trashModBackupsName},
          {paths.modTrash(profileID), trashRemovedModsName}};
}

// Puts back what an interrupted move took, best effort: each folder that reached the trash
// folder goes home again.
void moveBackFromTrash(const fs::path& folder, const std::vector<trashedFolder>& moved) {
  for (const auto& [home, inTrash] : moved) (void)renameIfPresent(folder / pathFromUTF8(inTrash), home);
}

std::string trashFolderName(const profile& p, timePoint when, const fs::path& trash) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  std::string name = p.ID + "-" + std::to_string(seconds);
  // The same profile restored and deleted again within a second gets a folder of its own.
  for (int number = 2; entryStandsAt(trash / pathFromUTF8(name)).value_or(true); ++number)
    name = p.ID + "-" + std::to_string(seconds) + "-" + std::to_string(number);
  return name;
}

result<trashRecord> readTrashRecord(const fs::path& folder) {
  trashRecord record;
  if (auto read = readJSON(folder / pathFromUTF8(trashRecordName), record); !read) return fail(read.error());
  if (!storedProfileIsValid(record.Profile)) return fail("저장된 Ulvo 프로필 설정에 잘못된 항목이 있습니다.");
  return record;
}

}  // namespace

result<trashEntry> moveToTrash(const dataPaths& paths, const profile& p) {
  if (!p.ID.starts_with("custom-")) return fail(std::string(builtInDeleteRefusal));
  auto stored = storedProfiles(paths);
  if (!stored) return fail(stored.error());
  auto found = std::find_if(stored->begin(), stored->end(), [&](const profile& s) { return s.ID == p.ID; });
  if (found == stored->end()) return fail(std::string(profileNotFoundText));
  const trashRecord record{*found, std::chrono::system_clock::now()};
  stored->erase(found);

  const fs::path trash = paths.trash();
  if (auto made = createPrivateDirectories(trash); !made) return fail(made.error());
  // Assembled under a temporary name, so the trash never lists a half-made entry.
  auto folder = createTemporaryFolder(trash, trashTemporaryPrefix);
  if (!folder) return fail(folder.error());
  std::vector<trashedFolder> moved;
  auto outcome = [&]() -> result<std::string> {
    if (auto written = writeJSON(*folder / pathFromUTF8(trashRecordName), record); !written)
      return fail(written.error());
    for (const trashedFolder& each : trashedFoldersOf(paths, p.ID)) {
      auto went = renameIfPresent(each.home, *folder / pathFromUTF8(each.inTrash));
      if (!went) return fail(went.error());
      if (*went) moved.push_back(each);
    }
    std::string name = trashFolderName(record.Profile, record.Deleted, trash);
    std::error_code code;
    fs::rename(*folder, trash / pathFromUTF8(name), code);
    if (code) return fail(fileError("rename", *folder, code));
    return name;
  }();
  if (!outcome) {
    moveBackFromTrash(*folder, moved);
    (void)removeTree(*folder);
    return fail(outcome.error());
  }
  const fs::path entry = trash / pathFromUTF8(*outcome);
  // The profile leaves the list last: until then a failure leaves it as it was.
  if (auto written = writeStoredProfiles(paths, *stored); !written) {
    moveBackFromTrash(entry, moved);
    (void)removeTree(entry);
    return fail(written.error());
  }
  return trashEntry{*outcome, record.Profile, record.Deleted, record.Deleted + trashKeptFor};
}

result<std::vector<trashEntry>> listTrash(const dataPaths& paths, timePoint now) {
  std::vector<trashEntry> entries;
  std::error_code code;
  fs::directory_iterator walk(paths.trash(), code);
  if (code == std::errc::no_such_file_or_directory) return entries;
  if (code) return fail(fileError("open", paths.trash(), code));
  for (; walk != fs::directory_iterator(); walk.increment(code)) {
    if (code) return fail(fileError("read", paths.trash(), code));
    const fs::directory_entry& each = *walk;
    const std::string name = utf8Path(each.path().filename());
    // Only the folders we made: a link or a file dropped here is none of ours to read or remove.
    if (!isSafeToken(name) || !name.starts_with("custom-")) continue;
    std::error_code typeCode;
    if (each.symlink_status(typeCode).type() != fs::file_type::directory || typeCode) continue;
    auto record = readTrashRecord(each.path());
    if (!record) continue;
    if (record->Deleted + trashKeptFor <= now) {
      // Removed as links, never followed: a world that links elsewhere loses only its link.
      (void)removeTree(each.path());
      continue;
    }
    entries.push_back({name, record->Profile, record->Deleted, record->Deleted + trashKeptFor});
  }
  if (code) return fail(fileError("read", paths.trash(), code));
  std::sort(entries.begin(), entries.end(),
            [](const trashEntry& a, const trashEntry& b) { return a.DeletedAt > b.DeletedAt; });
  return entries;
}

result<profile> restoreFromTrash(const dataPaths& paths, std::string_view item) {
  auto listed = listTrash(paths);
  if (!listed) return fail(listed.error());
  auto found =
      std::find_if(listed->begin(), listed->end(), [&](const trashEntry& e) { return e.Item == item; });
  if (found == listed->end()) return fail("휴지통에서 그 프로필을 찾지 못했어요.");
  const profile restored = found->Deleted;
  const fs::path entry = paths.trash() / pathFromUTF8(found->Item);

  auto all = profiles(paths);
  if (!all) return fail(all.error());
  if (std::any_of(all->begin(), all->end(), [&](const profile& p) { return p.ID == restored.ID; }))
    return fail("이 프로필은 이미 목록에 있어요.");
  // Restoring never renames on its own: the player sees the name they deleted or is told why not.
  if (nameTaken(*all, restored.Name))
    return fail(
        "같은 이름의 프로필이 있어 되돌리지 못했어요. 그 프로필의 이름을 바꾼 뒤 다시 시도해 주세요.");
  const auto folders = trashedFoldersOf(paths, restored.ID);
  for (const trashedFolder& each : folders) {
    auto taken = entryStandsAt(each.home);
    if (!taken) return fail(taken.error());
    if (*taken) return fail("이 프로필의 폴더가 이미 있어 되돌리지 못했어요.");
  }

  std::vector<trashedFolder> moved;
  auto putBack = [&]() -> status {
    for (const trashedFolder& each : folders) {
      const fs::path kept = entry / pathFromUTF8(each.inTrash);
      auto there = entryStandsAt(kept);
      if (!there) return fail(there.error());
      if (!*there) continue;
      if (auto parent = createPrivateDirectories(each.home.parent_path()); !parent) return parent;
      auto went = renameIfPresent(kept, each.home);
      if (!went) return fail(went.error());
      if (*went) moved.push_back(each);
    }
    return ok;
  };
  auto undo = [&] {
    for (const auto& [home, inTrash] : moved) (void)renameIfPresent(home, entry / pathFromUTF8(inTrash));
  };
  if (auto back = putBack(); !back) {
    undo();
    return fail(back.error());
  }
  auto stored = storedProfiles(paths);
  if (!stored) {
    undo();
    return fail(stored.error());
  }
  stored->push_back(restored);
  if (auto written = writeStoredProfiles(paths, *stored); !written) {
    undo();
    return fail(written.error());
  }
  // Only the record is left in the entry now.
  (void)removeTree(entry);
  return restored;
}

status emptyTrash(const dataPaths& paths) {
  auto listed = listTrash(paths);
  if (!listed) return fail(listed.error());
  for (const trashEntry& each : *listed)
    if (auto removed = removeTree(paths.trash() / pathFromUTF8(each.Item)); !removed) return removed;
  return ok;
}

}  // namespace kestro
