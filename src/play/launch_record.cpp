/*
 * Takes a snapshot of a profile's mods, game version, loader, Java and memory, and tells what
 * differs from the snapshot kept for its last good launch. recordGoodLaunch saves the snapshot as
 * one JSON file per profile; changesSinceGoodLaunch reads it back, takes a fresh one and hands
 * both to compareLaunches. switchOffChangedMods acts on that comparison, so it needs a record
 * saved earlier.
 */
#include "play/launch_record.h"

#include <algorithm>
#include <array>

#include "base/digest.h"
#include "base/files.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "content/mods.h"
#include "content/mods_folder.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

result<std::string> sha1OfFile(const fs::path& file) {
  auto stream = openForReading(file);
  if (!stream) return fail(stream.error());
  hasher digest(digestAlgorithm::sha1);
  std::array<char, 65536> buffer{};
  while (true) {
    auto got = readSome(stream->get(), buffer, file);
    if (!got) return fail(got.error());
    if (*got == 0) break;
    digest.update(std::string_view(buffer.data(), *got));
  }
  return digest.finishHex();
}

// A mod is the same mod across versions by its id; a JAR without metadata only by its file.
std::string modKey(const launchRecordMod& mod) {
  // The prefixes keep an id from ever matching a file name of the same text.
  if (!mod.ID.empty()) return "id:" + lowerASCII(mod.ID);
  std::string file = mod.File;
  // With the suffix cut off, a JAR without an id keeps its key whether its name carries the suffix
  // or not.
  if (file.ends_with(disabledSuffix)) file.resize(file.size() - disabledSuffix.size());
  return "file:" + file;
}

// From and To stay empty here; only an "updated" change fills them in.
modChange changeOf(std::string_view change, const launchRecordMod& mod) {
  return modChange{std::string(change), mod.ID.empty() ? mod.File : mod.ID, mod.Name, mod.File, "", ""};
}

}  // namespace

fs::path lastGoodLaunchPath(const dataPaths& paths, std::string_view profileID) {
  return paths.root / "crash-analysis" / pathFromUTF8(std::string(profileID) + ".last-good.json");
}

// Hashes switched-off mods too, and one unreadable file fails the whole record. An empty java
// means unknown.
result<launchRecord> currentLaunch(const dataPaths& paths, const profile& p, std::string java) {
  launchRecord record{std::chrono::system_clock::now(), p.Game, p.loader(), std::move(java), p.RAM, {}};
  auto rows = ownMods(paths, p);
  if (!rows) return fail(rows.error());
  for (const auto& row : *rows) {
    auto sha1 = sha1OfFile(paths.modsDir(p.ID) / pathFromUTF8(row.File));
    if (!sha1) return fail(sha1.error());
    // A JAR without metadata is shown by its file name and a placeholder version.
    bool described = !row.ID.empty();
    record.Mods.push_back(launchRecordMod{row.File, row.ID, described ? row.Name : "",
                                          described ? row.Version : "", *sha1, row.Enabled});
  }
  return record;
}

// When the snapshot fails nothing is written, so an earlier record stays as it was.
status recordGoodLaunch(const dataPaths& paths, const profile& p, std::string java) {
  auto record = currentLaunch(paths, p, std::move(java));
  if (!record) return fail(record.error());
  return writeJSON(lastGoodLaunchPath(paths, p.ID), *record);
}

launchChanges compareLaunches(const launchRecord& good, const launchRecord& now) {
  launchChanges changes{good.Time, {}, {}};
  auto find = [](const std::vector<launchRecordMod>& mods, const std::string& key) {
    return std::find_if(mods.begin(), mods.end(), [&](const auto& mod) { return modKey(mod) == key; });
  };
  for (const auto& mod : now.Mods) {
    auto before = find(good.Mods, modKey(mod));
    if (before == good.Mods.end()) {
      // A new mod that is off is left out.
      if (mod.Enabled) changes.Mods.push_back(changeOf("added", mod));
      continue;
    }
    // New content outranks a switch: a mod both replaced and turned on is only "updated". One
    // replaced and turned off falls through to "switched-off", and one off both times is not
    // reported.
    if (before->SHA1 != mod.SHA1 && mod.Enabled) {
      modChange updated = changeOf("updated", mod);
      updated.From = before->Version.empty() ? before->File : before->Version;
      updated.To = mod.Version.empty() ? mod.File : mod.Version;
      changes.Mods.push_back(std::move(updated));
    } else if (before->Enabled != mod.Enabled) {
      changes.Mods.push_back(changeOf(mod.Enabled ? "switched-on" : "switched-off", mod));
    }
  }
  // Mods that were already off in the good launch are not reported as removed.
  for (const auto& mod : good.Mods)
    if (mod.Enabled && find(now.Mods, modKey(mod)) == now.Mods.end())
      changes.Mods.push_back(changeOf("removed", mod));
  auto other = [&](std::string_view what, const std::string& from, const std::string& to) {
    if (from != to) changes.Other.push_back(launchChange{std::string(what), from, to});
  };
  other("game", good.Game, now.Game);
  other("loader", good.Loader, now.Loader);
  // An unknown Java on either side is no difference.
  if (!good.Java.empty() && !now.Java.empty()) other("java", good.Java, now.Java);
  other("memory", std::to_string(good.RAM) + "GB", std::to_string(now.RAM) + "GB");
  return changes;
}

// Gives nothing both when no record can be read and when the present mods cannot be listed or
// hashed.
std::optional<launchChanges> changesSinceGoodLaunch(const dataPaths& paths, const profile& p,
                                                    const std::optional<std::string>& java) {
  launchRecord good;
  if (!readJSON(lastGoodLaunchPath(paths, p.ID), good)) return std::nullopt;
  auto now = currentLaunch(paths, p, java.value_or(""));
  if (!now) return std::nullopt;
  return compareLaunches(good, *now);
}

result<std::string> switchOffChangedMods(const dataPaths& paths, const profile& p) {
  auto changes = changesSinceGoodLaunch(paths, p, std::nullopt);
  if (!changes) return fail("마지막으로 정상 종료된 실행의 기록이 없어요.");
  std::vector<std::string> files;
  // Mods that were merely switched on since then are left alone.
  for (const auto& change : changes->Mods)
    if (change.Change == "added" || change.Change == "updated") files.push_back(change.File);
  if (files.empty()) return std::string("끌 모드가 없어요.");
  // The switch refuses a mod that another one still needs on; switching the others first lets
  // it through on a later pass.
  std::optional<error> refusal;
  // If A needs B and the list is B, A, the first pass is refused B but switches A off, and the
  // second switches B off.
  while (!files.empty()) {
    std::size_t before = files.size();
    // Forgets refusals of the previous pass, so one that a later pass overcomes is not returned as
    // the failure.
    refusal.reset();
    std::erase_if(files, [&](const std::string& file) {
      auto switched = toggle(paths, file, false, p);
      if (!switched) refusal = switched.error();
      return switched.has_value();
    });
    // A pass that switched nothing would repeat forever. The last refusal is then returned, and
    // mods switched off before it stay off.
    if (files.size() == before) break;
  }
  if (refusal) return fail(*refusal);
  return std::string("지난번 정상 실행 이후 추가되거나 업데이트된 모드를 껐어요.");
}

}  // namespace kestro
