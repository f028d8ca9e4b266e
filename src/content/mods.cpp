#include "content/mods.h"

#include <algorithm>
#include <fstream>

#include "base/files.h"
#include "base/platform.h"
#include "base/text.h"
#include "content/performance.h"

namespace kestro {

namespace fs = std::filesystem;

result<std::vector<modStatus>> listMods(const dataPaths& paths, const profile& p) {
  std::vector<modStatus> rows;
  if (hasPerformance(p)) {
    auto locked = performanceStatus(paths.clientRuntimeDir(p.ID), p.Game);
    if (!locked) return fail(locked.error());
    rows = std::move(*locked);
  }
  auto own = ownMods(paths, p);
  if (!own) return fail(own.error());
  rows.insert(rows.end(), std::make_move_iterator(own->begin()), std::make_move_iterator(own->end()));
  return rows;
}

bool loadsAtLaunch(const modStatus& row) { return row.Enabled || row.Locked; }

bool activeMod(const std::vector<modStatus>& mods, std::string_view id) {
  return std::any_of(mods.begin(), mods.end(),
                     [&](const modStatus& row) { return row.ID == id && loadsAtLaunch(row); });
}

result<std::string> importMod(const dataPaths& paths, std::string data, const profile& p) {
  auto meta = readModMetaFromBytes(data);
  if (!meta) return fail(meta.error());
  auto rows = listMods(paths, p);
  if (!rows) return fail(rows.error());
  for (const auto& row : *rows)
    if (!row.ID.empty() && equalsIgnoringCase(row.ID, meta->ID))
      return fail(row.Name + " 모드가 이미 있어요. 중복 설치를 막았습니다.");
  fs::path target = paths.modsDir(p.ID) / pathFromUTF8("local-" + lowerASCII(meta->ID) + ".jar");
  std::error_code code;
  bool exists = fs::exists(fs::symlink_status(target, code));
  if (code && code != std::errc::no_such_file_or_directory) return fail(fileError("stat", target, code));
  if (exists) return fail("같은 이름의 JAR이 이미 있어요.");
  if (auto written = atomicWrite(target, data); !written) return fail(written.error());
  return meta->Name + " 모드를 추가했어요.";
}

result<std::string> toggle(const dataPaths& paths, const std::string& file, bool enabled, const profile& p) {
  auto rows = listMods(paths, p);
  if (!rows) return fail(rows.error());
  auto row = std::find_if(rows->begin(), rows->end(), [&](const modStatus& candidate) {
    return candidate.File == file && !candidate.Locked;
  });
  if (row == rows->end()) return fail("모드를 찾지 못했습니다.");
  if (row->Enabled == enabled) return std::string("모드 설정을 확인했어요.");
  if (!enabled && row->ID == "fabric-api" && activeMod(*rows, "modmenu"))
    return fail("Mod Menu를 먼저 끈 뒤 Fabric API를 끌 수 있어요.");
  if (enabled && row->ID == "modmenu" && !activeMod(*rows, "fabric-api"))
    return fail("이 모드를 켜려면 Fabric API가 필요해요.");
  std::string renamed =
      enabled ? file.substr(0, file.size() - disabledSuffix.size()) : file + std::string(disabledSuffix);
  fs::path folder = paths.modsDir(p.ID);
  fs::path target = folder / pathFromUTF8(renamed);
  std::error_code code;
  bool exists = fs::exists(fs::symlink_status(target, code));
  if (code && code != std::errc::no_such_file_or_directory) return fail(fileError("stat", target, code));
  if (exists) return fail("대상 이름의 모드가 이미 있어요.");
  if (auto moved = replaceFile(folder / pathFromUTF8(file), target); !moved) return fail(moved.error());
  return std::string("모드 설정을 저장했어요.");
}

}  // namespace kestro
