#include "content/mods.h"

#include <algorithm>
#include <fstream>

#include "base/files.h"
#include "base/patterns.h"
#include "content/performance.h"
#include "base/platform.h"
#include "base/text.h"
#include "base/zip_archive.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view disabledSuffix = ".disabled";

result<modMeta> metaFromArchive(result<zipArchive> archive) {
  if (!archive) return fail("올바른 JAR 압축 파일이 아닙니다.");
  auto names = archive->entryNames();
  if (std::find(names.begin(), names.end(), "fabric.mod.json") == names.end())
    return fail("Fabric 모드 정보를 찾지 못했습니다.");
  auto text = archive->readEntry("fabric.mod.json", modMetaLimit, "Fabric 모드 메타데이터가 너무 큽니다.");
  if (!text) return fail(text.error());
  modMeta meta;
  if (auto decoded = decodeJSON(*text, meta); !decoded) return fail(decoded.error());
  if (!isSafeToken(meta.ID) || trimSpace(meta.Version).empty())
    return fail("Fabric 모드 ID 또는 버전이 올바르지 않습니다.");
  if (meta.Name.empty()) meta.Name = meta.ID;
  return meta;
}

}  // namespace

const std::map<std::string, catalogEntry>& modCatalog() {
  static const std::map<std::string, catalogEntry> catalog{
      {"fabric-api", {"fabric-api", "Fabric API"}},
      {"sodium", {"sodium", "Sodium"}},
      {"modmenu", {"modmenu", "Mod Menu"}},
  };
  return catalog;
}

bool canCustomize(const profile& p) { return p.Kind == "fabric" || p.Kind == "client"; }

result<modMeta> readModMeta(const fs::path& jar) { return metaFromArchive(zipArchive::openFile(jar)); }

result<modMeta> readModMetaFromBytes(std::string bytes) {
  return metaFromArchive(zipArchive::openBytes(std::move(bytes)));
}

result<std::vector<modStatus>> listMods(const dataPaths& paths, const profile& p) {
  std::vector<modStatus> rows;
  if (hasPerformance(p)) {
    auto locked = performanceStatus(paths.clientRuntimeDir(p.ID), p.Game);
    if (!locked) return fail(locked.error());
    rows = std::move(*locked);
  }
  if (!canCustomize(p)) return rows;

  fs::path folder = paths.modsDir(p.ID);
  std::error_code code;
  fs::directory_iterator walk(folder, code);
  if (code) {
    if (code == std::errc::no_such_file_or_directory) return rows;
    return fail(fileError("open", folder, code));
  }
  std::vector<fs::directory_entry> entries;
  for (; walk != fs::directory_iterator(); walk.increment(code)) {
    if (code) return fail(fileError("readdir", folder, code));
    entries.push_back(*walk);
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return utf8Path(a.path().filename()) < utf8Path(b.path().filename()); });

  for (const auto& entry : entries) {
    std::string name = utf8Path(entry.path().filename());
    std::string lowered = lowerASCII(name);
    bool enabled = lowered.ends_with(".jar");
    bool disabled = lowered.ends_with(".jar.disabled");
    if (!enabled && !disabled) continue;
    if (!entry.is_symlink(code) && entry.is_regular_file(code)) {
      // Opening and measuring must work; what is inside may be anything.
      (void)fs::file_size(entry.path(), code);
      if (code) return fail(fileError("stat", entry.path(), code));
      if (!std::ifstream(entry.path(), std::ios::binary))
        return fail(fileError("open", entry.path(), std::make_error_code(std::errc::permission_denied)));
    } else {
      continue;
    }
    modStatus row;
    row.File = name;
    row.Enabled = enabled;
    auto meta = readModMeta(entry.path());
    if (meta) {
      row.ID = meta->ID;
      row.Name = meta->Name;
      row.Version = meta->Version;
      std::string canonical = disabled ? name.substr(0, name.size() - disabledSuffix.size()) : name;
      row.Managed = modCatalog().contains(meta->ID) && canonical == meta->ID + ".jar";
      row.Rollback = row.Managed && fs::exists(paths.modBackups(p.ID) / pathFromUTF8(meta->ID + ".jar"), code);
    } else {
      row.Name = name;
      row.Version = "메타데이터 없음";
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

bool activeMod(const std::vector<modStatus>& mods, std::string_view id) {
  return std::any_of(mods.begin(), mods.end(), [&](const modStatus& row) { return row.ID == id && row.Enabled; });
}

result<jsonValue> importMod(const dataPaths& paths, std::string data, const profile& p) {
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
  return jsonValue{{"message", meta->Name + " 모드를 추가했어요."}};
}

result<jsonValue> toggle(const dataPaths& paths, const std::string& file, bool enabled, const profile& p) {
  auto rows = listMods(paths, p);
  if (!rows) return fail(rows.error());
  auto row = std::find_if(rows->begin(), rows->end(),
                          [&](const modStatus& candidate) { return candidate.File == file && !candidate.Locked; });
  if (row == rows->end()) return fail("모드를 찾지 못했습니다.");
  if (row->Enabled == enabled) return jsonValue{{"message", "모드 설정을 확인했어요."}};
  if (!enabled && row->ID == "fabric-api" && activeMod(*rows, "modmenu"))
    return fail("Mod Menu를 먼저 끈 뒤 Fabric API를 끌 수 있어요.");
  if (enabled && row->ID == "modmenu" && !activeMod(*rows, "fabric-api"))
    return fail("이 모드를 켜려면 Fabric API가 필요해요.");
  std::string renamed = enabled ? file.substr(0, file.size() - disabledSuffix.size()) : file + std::string(disabledSuffix);
  fs::path folder = paths.modsDir(p.ID);
  fs::path target = folder / pathFromUTF8(renamed);
  std::error_code code;
  bool exists = fs::exists(fs::symlink_status(target, code));
  if (code && code != std::errc::no_such_file_or_directory) return fail(fileError("stat", target, code));
  if (exists) return fail("대상 이름의 모드가 이미 있어요.");
  if (auto moved = replaceFile(folder / pathFromUTF8(file), target); !moved) return fail(moved.error());
  return jsonValue{{"message", "모드 설정을 저장했어요."}};
}

}  // namespace kestro
