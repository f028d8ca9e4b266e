/*
 * Keeps removed mods and resource packs as dated folders in a profile's trash, and lists, expires
 * and restores them. A removal builds a temporary folder holding a JSON record and the file, then
 * renames it to its final name, so an entry shows up in one step. Listing reads those records back
 * and drops what is too old, and restoring starts from that same listing. There is no index or
 * state in memory: the folders and their records are the whole truth, so a reader must check what
 * a record says before using it as a path.
 */
#include "content/mod_trash.h"

#include <algorithm>

#include "base/file_removal.h"
#include "base/files.h"
#include "base/patterns.h"
#include "base/utf8_path.h"
#include "content/profile_trash.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// Written into an entry beside the kept file, and what makes a folder count as an entry: listing
// skips a folder where it can't be read.
constexpr std::string_view modTrashRecordName = "kestro-trash.json";
// The leading dot matters: listing skips names that start with one, so a half-built entry stays
// hidden.
constexpr std::string_view modTrashTemporaryPrefix = ".kestro-trash-";

constexpr std::string_view packKind = "resourcePack";

// What an entry remembers of its file. Folder is empty for a mod (entries of mods alone were
// written without it), "resourcepacks" for a resource pack.
struct modTrashRecord {
  // Joined to a folder path when the entry goes back, so listing accepts only a name that passes
  // isModFileName.
  std::string File;
  std::string Name;
  std::string Version;
  // The expiry is not stored but computed from this on each listing, so a change of trashKeptFor
  // also applies to entries already in the trash.
  timePoint Deleted{};
  std::string Folder;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("file", &modTrashRecord::File), jsonField("name", &modTrashRecord::Name),
                      jsonField("version", &modTrashRecord::Version),
                      jsonField("deleted", &modTrashRecord::Deleted),
                      jsonField("folder", &modTrashRecord::Folder, omitEmpty)};
  }
};

// Stored in the record's Folder and compared with it on reading; changing it would make listing
// skip the packs already in the trash.
constexpr std::string_view packFolderName = "resourcepacks";

std::string kindOf(const modTrashRecord& record) {
  return record.Folder == packFolderName ? std::string(packKind) : std::string("mod");
}

// The folder is picked from two known ones, never built from the text of the record, so a record
// can't lead a file elsewhere.
fs::path homeOf(const dataPaths& paths, std::string_view profileID, const modTrashRecord& record) {
  const fs::path folder =
      record.Folder == packFolderName ? paths.resourcePacksDir(profileID) : paths.modsDir(profileID);
  return folder / pathFromUTF8(record.File);
}

// Something stands at the path (a link counts, and is never followed).
result<bool> standsAt(const fs::path& path) {
  // Only "not found" means free. Another failure is passed on, since a rename onto a path that
  // could not be checked might replace something.
  auto type = entryType(path);
  if (type) return true;
  if (type.error().is(errorKind::notFound)) return false;
  return fail(type.error());
}

// A rename can replace a file that already has the target name, so restoring asks standsAt about
// the target first.
status renameEntry(const fs::path& from, const fs::path& to) {
  std::error_code code;
  fs::rename(from, to, code);
  if (code) return fail(fileError("rename", from, code));
  return ok;
}

// A file name as the mods folder lists it: one element, and one of ours to read back.
bool isModFileName(std::string_view name) {
  // Both kinds of slash are refused on every platform, so "a/b.jar" and "a\b.jar" fail alike, as
  // does ".a.jar".
  return !name.empty() && isLocalPath(name) && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && !name.starts_with(".");
}

}  // namespace

namespace {

// Shared by mods and packs; the record's Folder decides where the file is taken from. Callers
// check the file name first, as it is joined to paths here unchecked.
result<removedMod> moveToTrash(const dataPaths& paths, std::string_view profileID,
                               const modTrashRecord& record) {
  const fs::path trash = paths.modTrash(profileID);
  if (auto made = createPrivateDirectories(trash); !made) return fail(made.error());
  // Assembled under a temporary name, so the list never shows an entry without its file.
  auto folder = createTemporaryFolder(trash, modTrashTemporaryPrefix);
  if (!folder) return fail(folder.error());
  const fs::path source = homeOf(paths, profileID, record);
  const fs::path kept = *folder / pathFromUTF8(record.File);
  // Tells the failure path whether the file has already left its folder and must go back before
  // the temporary folder is deleted.
  bool moved = false;
  auto outcome = [&]() -> result<std::string> {
    // The record is written while the file is still in place, so a failed write leaves nothing to
    // move back.
    if (auto written = writeJSON(*folder / pathFromUTF8(modTrashRecordName), record); !written)
      return fail(written.error());
    if (auto went = renameEntry(source, kept); !went) return fail(went.error());
    moved = true;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(record.Deleted.time_since_epoch()).count();
    // Entries are named by the second of their removal. Three removals in second 1700000000 become
    // "1700000000", "1700000000-2" and "1700000000-3". A name that can't be checked counts as
    // taken.
    std::string name = std::to_string(seconds);
    for (int number = 2; standsAt(trash / pathFromUTF8(name)).value_or(true); ++number)
      name = std::to_string(seconds) + "-" + std::to_string(number);
    if (auto placed = renameEntry(*folder, trash / pathFromUTF8(name)); !placed) return fail(placed.error());
    return name;
  }();
  if (!outcome) {
    if (moved) (void)renameEntry(kept, source);
    (void)removeTree(*folder);
    return fail(outcome.error());
  }
  return removedMod{*outcome,
                    record.File,
                    kindOf(record),
                    record.Name,
                    record.Version,
                    record.Deleted,
                    record.Deleted + trashKeptFor};
}

}  // namespace

result<removedMod> moveModToTrash(const dataPaths& paths, std::string_view profileID, const modStatus& row) {
  // A locked row's file lies in the client runtime's folder, while homeOf would look for its name
  // in the mods folder.
  if (row.Locked || !isModFileName(row.File)) return fail("모드를 찾지 못했습니다.");
  return moveToTrash(paths, profileID,
                     modTrashRecord{row.File, row.Name, row.Version, std::chrono::system_clock::now(), {}});
}

result<removedMod> movePackToTrash(const dataPaths& paths, std::string_view profileID,
                                   std::string_view file) {
  const std::string name(file);
  if (!isModFileName(name)) return fail("리소스팩을 찾지 못했어요.");
  std::error_code code;
  // The link itself is looked at, not its target, so a link, a folder or a missing name all get
  // the same answer.
  if (fs::symlink_status(paths.resourcePacksDir(profileID) / pathFromUTF8(name), code).type() !=
      fs::file_type::regular)
    return fail("리소스팩을 찾지 못했어요.");
  return moveToTrash(
      paths, profileID,
      modTrashRecord{name, name, {}, std::chrono::system_clock::now(), std::string(packFolderName)});
}

result<std::vector<removedMod>> listModTrash(const dataPaths& paths, std::string_view profileID,
                                             timePoint now) {
  std::vector<removedMod> entries;
  const fs::path trash = paths.modTrash(profileID);
  std::error_code code;
  fs::directory_iterator walk(trash, code);
  // A profile that never removed anything has no trash folder, which is an empty list and not an
  // error.
  if (code == std::errc::no_such_file_or_directory) return entries;
  if (code) return fail(fileError("open", trash, code));
  for (; walk != fs::directory_iterator(); walk.increment(code)) {
    if (code) return fail(fileError("read", trash, code));
    const fs::directory_entry& each = *walk;
    const std::string name = utf8Path(each.path().filename());
    // Only the folders we made: temporary ones and anything dropped here are left alone.
    if (!isSafeToken(name) || name.starts_with(".")) continue;
    std::error_code typeCode;
    if (each.symlink_status(typeCode).type() != fs::file_type::directory || typeCode) continue;
    modTrashRecord record;
    if (auto read = readJSON(each.path() / pathFromUTF8(modTrashRecordName), record); !read) continue;
    // The record is a file on disk that may hold anything. Restoring builds a path from these two
    // fields, so an entry with an unusable name or an unknown folder is not listed.
    if (!isModFileName(record.File) || (!record.Folder.empty() && record.Folder != packFolderName)) continue;
    // An entry ends at the exact moment of its expiry: one deleted on 1 March at noon is removed
    // by a listing on 31 March at noon, not a second before.
    if (record.Deleted + trashKeptFor <= now) {
      (void)removeTree(each.path());
      continue;
    }
    entries.push_back({name, record.File, kindOf(record), record.Name, record.Version, record.Deleted,
                       record.Deleted + trashKeptFor});
  }
  std::sort(entries.begin(), entries.end(),
            [](const removedMod& a, const removedMod& b) { return a.DeletedAt > b.DeletedAt; });
  return entries;
}

result<fs::path> trashedModFile(const dataPaths& paths, std::string_view profileID, const removedMod& entry) {
  // Only joins the path; whether the file is still there shows when it is opened.
  return paths.modTrash(profileID) / pathFromUTF8(entry.Item) / pathFromUTF8(entry.File);
}

result<removedMod> restoreModFromTrash(const dataPaths& paths, std::string_view profileID,
                                       std::string_view item) {
  // Looking the item up in the list, instead of joining it to a path, means only a real entry's
  // name can be used. An expired entry is dropped by this call and so can't be restored.
  auto listed = listModTrash(paths, profileID);
  if (!listed) return fail(listed.error());
  auto found =
      std::find_if(listed->begin(), listed->end(), [&](const removedMod& e) { return e.Item == item; });
  if (found == listed->end()) return fail("지운 모드 목록에서 그 모드를 찾지 못했어요.");
  const fs::path entry = paths.modTrash(profileID) / pathFromUTF8(found->Item);
  // homeOf reads only File and Folder, so the rest of the record stays empty.
  modTrashRecord record;
  record.File = found->File;
  if (found->Kind == packKind) record.Folder = std::string(packFolderName);
  const fs::path home = homeOf(paths, profileID, record);
  auto taken = standsAt(home);
  if (!taken) return fail(taken.error());
  if (*taken)
    return fail(record.Folder.empty() ? "같은 이름의 모드 파일이 있어 되돌리지 못했어요."
                                      : "같은 이름의 리소스팩 파일이 있어 되돌리지 못했어요.");
  // The mods or resourcepacks folder may have been deleted since the removal, and the rename needs
  // it.
  if (auto made = createPrivateDirectories(home.parent_path()); !made) return fail(made.error());
  if (auto back = renameEntry(entry / pathFromUTF8(found->File), home); !back) return fail(back.error());
  // Only the record is left in the entry now.
  (void)removeTree(entry);
  return *found;
}

}  // namespace kestro
