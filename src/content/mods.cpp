/*
 * Builds a profile's mods list and carries out imports, switches, removals and restores against
 * it. The list joins the client runtime's locked rows with the mods folder's own, adds what the
 * cache knows of their source, and links each row to what it requires. Import, switch and removal
 * start from a fresh list and check everything they can before touching a file; the latter two
 * name rows by their index in that list, so it must not be reordered meanwhile. Steps that move
 * several files undo the earlier ones when a later one fails. Removed files go through the mod
 * trash, which restoring reads back.
 */
#include "content/mods.h"

#include <algorithm>
#include <fstream>
#include <set>

#include "base/file_removal.h"
#include "base/files.h"
#include "base/korean_particles.h"
#include "base/patterns.h"
#include "base/text.h"
#include "content/mod_requirements.h"
#include "content/mod_source_cache.h"
#include "content/mod_trash.h"
#include "content/performance.h"
#include "content/performance_sets.h"
#include "net/hosts.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// The Modrinth project of each client runtime row whose file comes from Modrinth's CDN, which
// names the project in its path, so that a mod requiring that project finds it.
void runtimeProjects(const profile& p, std::vector<modStatus>& rows) {
  // Without a set for this game version the rows simply keep an empty ProjectID.
  auto set = performanceMods(p.Game);
  if (!set) return;
  const std::string prefix = hosts::https(hosts::modrinthCDN) + "data/";
  for (auto& row : rows) {
    if (!row.Locked) continue;
    for (const auto& mod : *set) {
      if (mod.ID != row.ID || !mod.URL.starts_with(prefix)) continue;
      // A Modrinth id has eight characters, so a URL going on with "AABBCCDD/versions/" after the
      // prefix gives "AABBCCDD". The slash is checked as well, or a longer path element would be
      // cut to its first eight characters and pass for an id.
      std::string project = mod.URL.substr(prefix.size(), 8);
      if (isModrinthID(project) && mod.URL.size() > prefix.size() + 8 && mod.URL[prefix.size() + 8] == '/')
        row.ProjectID = std::move(project);
    }
  }
}

// What the last lookup (modrinth/mod_sources) learnt of each file of the folder, read from the
// cache alone: the list never waits for Modrinth, and reads no file whole. A file added or changed
// since the lookup, or a cache that can't be read, leaves the source unknown, which the page says
// as it is.
void cachedSources(const dataPaths& paths, const profile& p, std::vector<modStatus>& rows) {
  // Runtime rows are left out, since their files are not in the mods folder that is stamped below.
  std::vector<std::string> names;
  for (const auto& row : rows)
    if (!row.Locked) names.push_back(row.File);
  // Most profiles of the state view have no mods of their own: they cost no read of the cache.
  if (names.empty()) return;
  const fs::path folder = paths.modsDir(p.ID);
  const sourceCache cache = readSourceCache(paths);
  // A folder no lookup has covered has no entry, and its rows keep an empty Source.
  auto known = cache.Folders.find(sourceFolderKey(paths, folder));
  if (known == cache.Folders.end()) return;
  auto stamps = stampFiles(folder, names, known->second, false);
  if (!stamps) return;
  for (auto& row : rows) {
    if (row.Locked) continue;
    auto stamp = stamps->find(row.File);
    if (stamp == stamps->end()) continue;
    // Two levels of "nothing" differ here: no cached answer leaves the source unknown, while a
    // cached answer without a project means Modrinth does not know the file, which makes it local.
    auto cached = cachedSource(cache, stamp->second.SHA512);
    if (!cached) continue;
    if (!*cached) {
      row.Source = localSource;
      continue;
    }
    const modSource& source = **cached;
    row.Source = modrinthSource;
    row.ProjectID = source.ProjectID;
    row.ProjectTitle = source.ProjectTitle;
    row.ProjectURL = source.ProjectURL;
    row.IconURL = source.IconURL;
    row.SourceVersion = source.VersionNumber;
    // Optional, incompatible and embedded dependencies are dropped, as only required ones may hold
    // back a switch or a removal.
    for (const auto& dependency : source.Dependencies)
      if (dependency.Kind == "required") row.SourceRequires.push_back(dependency);
  }
}

}  // namespace

result<std::vector<modStatus>> listMods(const dataPaths& paths, const profile& p) {
  std::vector<modStatus> rows;
  // Runtime rows come first, and a failure to read them fails the whole list: a list without them
  // would let the duplicate checks pass a mod the runtime already carries.
  if (hasPerformance(p)) {
    auto locked = performanceStatus(paths.clientRuntimeDir(p.ID), p.Game);
    if (!locked) return fail(locked.error());
    rows = std::move(*locked);
    runtimeProjects(p, rows);
  }
  auto own = ownMods(paths, p);
  if (!own) return fail(own.error());
  rows.insert(rows.end(), std::make_move_iterator(own->begin()), std::make_move_iterator(own->end()));
  // The order counts: linkRequirements works from the project ids and required dependencies that
  // runtimeProjects and cachedSources fill in, and it needs all rows present to link them to each
  // other.
  cachedSources(paths, p, rows);
  linkRequirements(rows);
  return rows;
}

bool activeMod(const std::vector<modStatus>& mods, std::string_view id) {
  // The id must match exactly, unlike in the duplicate checks of importMod and restoreMod, which
  // ignore case.
  return std::any_of(mods.begin(), mods.end(),
                     [&](const modStatus& row) { return row.ID == id && loadsAtLaunch(row); });
}

result<std::string> importMod(const dataPaths& paths, const std::string& data, const profile& p) {
  auto meta = readModMetaFromBytes(data);
  if (!meta) return fail(meta.error());
  // Runtime rows and switched-off mods are in this list too, so a mod counts as a duplicate even
  // when it is disabled.
  auto rows = listMods(paths, p);
  if (!rows) return fail(rows.error());
  for (const auto& row : *rows)
    if (!row.ID.empty() && equalsIgnoringCase(row.ID, meta->ID))
      return fail(row.Name + " 모드가 이미 있어요. 중복 설치를 막았습니다.");
  // The name comes from the mod's id and not from the uploaded file: id "Example-Mod" gives
  // "local-example-mod.jar". readModMetaFromBytes has already refused an id that is not a safe
  // token, so it can stand in a file name.
  fs::path target = paths.modsDir(p.ID) / pathFromUTF8("local-" + lowerASCII(meta->ID) + ".jar");
  std::error_code code;
  // The link itself is checked, so even a link to nothing takes the name. A missing file may be
  // reported through the error code as well, which is why that one code is let through.
  bool exists = fs::exists(fs::symlink_status(target, code));
  if (code && code != std::errc::no_such_file_or_directory) return fail(fileError("stat", target, code));
  if (exists) return fail("같은 이름의 JAR이 이미 있어요.");
  if (auto written = atomicWrite(target, data); !written) return fail(written.error());
  return meta->Name + " 모드를 추가했어요.";
}

namespace {

// Where a row's file goes when it is switched: the name without ".disabled", or with it.
std::string switchedName(const std::string& file, bool enabled) {
  // "a.jar" becomes "a.jar.disabled" and back. Switching on cuts the suffix by length alone, so
  // the file must be a disabled one; toggle ensures this by returning early when the state already
  // matches.
  return enabled ? file.substr(0, file.size() - disabledSuffix.size()) : file + std::string(disabledSuffix);
}

status refuseTakenName(const fs::path& target) {
  std::error_code code;
  bool exists = fs::exists(fs::symlink_status(target, code));
  if (code && code != std::errc::no_such_file_or_directory) return fail(fileError("stat", target, code));
  if (exists) return fail("대상 이름의 모드가 이미 있어요.");
  return ok;
}

}  // namespace

result<std::string> toggle(const dataPaths& paths, const std::string& file, bool enabled, const profile& p,
                           bool withRequired) {
  auto rows = listMods(paths, p);
  if (!rows) return fail(rows.error());
  // A runtime file may have the same name as one in the mods folder, so locked rows are passed
  // over.
  auto row = std::find_if(rows->begin(), rows->end(), [&](const modStatus& candidate) {
    return candidate.File == file && !candidate.Locked;
  });
  if (row == rows->end()) return fail("모드를 찾지 못했습니다.");
  // Asking for the state a mod already has succeeds without a rename, so a repeated request does
  // no harm.
  if (row->Enabled == enabled) return std::string("모드 설정을 확인했어요.");
  // This pair is checked by id, apart from the requirements read from metadata. A Mod Menu carried
  // by the client runtime counts too.
  if (!enabled && row->ID == "fabric-api" && activeMod(*rows, "modmenu"))
    return fail("Mod Menu를 먼저 끈 뒤 Fabric API를 끌 수 있어요.");
  // From here on rows are handled by index, which the requirement functions take and return.
  const std::size_t at = static_cast<std::size_t>(row - rows->begin());
  const auto needs = requirementsOf(*rows);
  std::vector<std::size_t> switching;
  if (enabled) {
    switching = switchedOffRequirements(*rows, needs, at);
    // Asking for the requirements as well only helps when there are some to switch on. If Fabric
    // API is not installed and nothing else is off, the switch is still refused.
    if (row->ID == "modmenu" && !activeMod(*rows, "fabric-api") && (!withRequired || switching.empty()))
      return fail("이 모드를 켜려면 Fabric API가 필요해요.");
    if (!switching.empty() && !withRequired)
      return fail(withParticle(row->Name, particle::object) + " 켜려면 " + joinNames(*rows, switching) +
                  "도 켜야 해요.");
  } else {
    auto dependents = dependentsOf(*rows, needs, {at});
    if (!dependents.empty())
      return fail(withParticle(joinNames(*rows, dependents), particle::object) + " 먼저 끈 뒤 " +
                  withParticle(row->Name, particle::object) + " 끌 수 있어요.");
  }

  // Every name is checked before the first rename, and a failed rename takes back the earlier
  // ones, so the folder never keeps half of a switch.
  switching.push_back(at);
  const fs::path folder = paths.modsDir(p.ID);
  for (std::size_t each : switching)
    if (auto free = refuseTakenName(folder / pathFromUTF8(switchedName((*rows)[each].File, enabled))); !free)
      return fail(free.error());
  // Pairs of old and new path for the renames that worked, undone from the last to the first when
  // one fails.
  std::vector<std::pair<fs::path, fs::path>> done;
  // The chosen mod was added last, so its requirements are renamed before it.
  for (std::size_t each : switching) {
    const std::string& name = (*rows)[each].File;
    fs::path from = folder / pathFromUTF8(name);
    fs::path to = folder / pathFromUTF8(switchedName(name, enabled));
    if (auto moved = replaceFile(from, to); !moved) {
      for (auto undo = done.rbegin(); undo != done.rend(); ++undo)
        (void)replaceFile(undo->second, undo->first);
      return fail(moved.error());
    }
    done.emplace_back(std::move(from), std::move(to));
  }
  // More than one entry is possible only when switching on, so the longer message can say that the
  // others were switched on too.
  if (switching.size() == 1) return std::string("모드 설정을 저장했어요.");
  // Takes the chosen mod off again, leaving the names of those that came with it.
  switching.pop_back();
  return "모드 설정을 저장했어요. " + joinNames(*rows, switching) + "도 함께 켰어요.";
}

result<modRemoval> removeMods(const dataPaths& paths, const std::vector<std::string>& files,
                              const profile& p) {
  auto rows = listMods(paths, p);
  if (!rows) return fail(rows.error());
  // The set answers whether a row is leaving, and the vector keeps the order asked for. With
  // "a.jar", "b.jar" and "a.jar" again, both hold two rows, so no file is moved twice.
  std::set<std::size_t> leaving;
  std::vector<std::size_t> order;
  for (const auto& file : files) {
    auto row = std::find_if(rows->begin(), rows->end(), [&](const modStatus& candidate) {
      return candidate.File == file && !candidate.Locked;
    });
    if (row == rows->end()) return fail("모드를 찾지 못했습니다.");
    const std::size_t at = static_cast<std::size_t>(row - rows->begin());
    if (leaving.insert(at).second) order.push_back(at);
  }
  if (order.empty()) return fail("모드를 찾지 못했습니다.");
  const auto needs = requirementsOf(*rows);
  // The whole set is passed at once, so a mod and the mod that needs it can be removed together.
  if (auto dependents = dependentsOf(*rows, needs, leaving); !dependents.empty())
    return fail(withParticle(joinNames(*rows, dependents), particle::object) + " 먼저 끈 뒤 " +
                withParticle(joinNames(*rows, order), particle::object) + " 삭제할 수 있어요.");

  std::vector<removedMod> moved;
  for (std::size_t at : order) {
    auto entry = moveModToTrash(paths, p.ID, (*rows)[at]);
    if (!entry) {
      // All or none: what this removal moved goes back.
      for (const auto& earlier : moved) (void)restoreModFromTrash(paths, p.ID, earlier.Item);
      return fail(entry.error());
    }
    moved.push_back(std::move(*entry));
  }
  modRemoval removal;
  removal.Message =
      order.size() == 1
          ? (*rows)[order.front()].Name + " 모드를 삭제했어요. 지운 모드 목록에서 되돌릴 수 있어요."
          : "모드 " + std::to_string(order.size()) + "개를 삭제했어요. 지운 모드 목록에서 되돌릴 수 있어요.";
  // Rows and needs still describe the list from before the removal, so the indices in leaving stay
  // valid although the files are gone.
  for (std::size_t orphan : orphansOf(*rows, needs, leaving)) {
    const modStatus& row = (*rows)[orphan];
    // An orphan may be switched off, and the link tells the page whether it loads at the next
    // launch.
    removal.Orphans.push_back(modLink{row.Name, row.File, loadsAtLaunch(row), false});
  }
  return removal;
}

result<std::string> restoreMod(const dataPaths& paths, std::string_view item, const profile& p) {
  auto listed = listModTrash(paths, p.ID);
  if (!listed) return fail(listed.error());
  auto entry =
      std::find_if(listed->begin(), listed->end(), [&](const removedMod& e) { return e.Item == item; });
  if (entry == listed->end()) return fail("지운 모드 목록에서 그 모드를 찾지 못했어요.");
  // Two copies of one mod stop the game at its start, as an import of a second copy would.
  auto kept = trashedModFile(paths, p.ID, *entry);
  if (!kept) return fail(kept.error());
  // A resource pack has no mod id to compare, so only the check for a taken file name applies,
  // inside restoreModFromTrash.
  if (entry->Kind != "mod") {
    auto restored = restoreModFromTrash(paths, p.ID, item);
    if (!restored) return fail(restored.error());
    return restored->Name + " 리소스팩을 되돌렸어요.";
  }
  // A file whose metadata can't be read has no id to compare, and goes back on the file name check
  // alone. Otherwise the id is compared without regard to case, against runtime rows and disabled
  // mods as well.
  if (auto meta = readModMeta(*kept)) {
    auto rows = listMods(paths, p);
    if (!rows) return fail(rows.error());
    for (const auto& row : *rows)
      if (!row.ID.empty() && equalsIgnoringCase(row.ID, meta->ID))
        return fail(row.Name + " 모드가 이미 있어 되돌리지 못했어요.");
  }
  // The trash is listed again inside this call, so an entry that expired or vanished since the
  // first look is reported as a failure.
  auto restored = restoreModFromTrash(paths, p.ID, item);
  if (!restored) return fail(restored.error());
  return restored->Name + " 모드를 되돌렸어요.";
}

}  // namespace kestro
