#include "content/mods_folder.h"

#include <algorithm>

#include "base/files.h"
#include "base/patterns.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "base/zip_archive.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// The id of a module a mod carries as a nested JAR, from its file name as Fabric's tools write it
// ("META-INF/jars/fabric-api-base-0.4.31+1802ada577.jar"): the name up to the dash before its
// version, which begins with a digit. Reading the nested JAR itself would inflate every module
// of Fabric API on every listing.
std::string nestedModuleID(std::string_view file) {
  auto slash = file.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  if (!lowerASCII(name).ends_with(".jar")) return "";
  for (std::size_t at = 1; at + 1 < name.size(); ++at)
    if (name[at] == '-' && name[at + 1] >= '0' && name[at + 1] <= '9') {
      std::string id(name.substr(0, at));
      return isSafeToken(id) ? id : "";
    }
  return "";
}

// The keys of fabric.mod.json that say what a mod needs and answers to, taken as they come.
struct modLinksRecord {
  jsonValue Depends;
  jsonValue Provides;
  jsonValue Jars;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("depends", &modLinksRecord::Depends),
                      jsonField("provides", &modLinksRecord::Provides),
                      jsonField("jars", &modLinksRecord::Jars)};
  }
};

// A nested JAR's entry of "jars": {"file": "META-INF/jars/…"}.
struct nestedJarRecord {
  std::string File;

  static constexpr auto jsonFields() { return std::tuple{jsonField("file", &nestedJarRecord::File)}; }
};

// What a mod needs and what it answers to. These keys are read leniently: a mod whose "depends"
// has an unusual shape still lists, it only names nothing it needs.
void readLinks(std::string_view text, modMeta& meta) {
  modLinksRecord links;
  if (auto decoded = decodeJSON(text, links); !decoded) return;
  if (links.Depends.is_object())
    for (const auto& [id, range] : links.Depends.items())
      if (isSafeToken(id)) meta.Depends.push_back(id);
  if (links.Provides.is_array())
    for (const auto& id : links.Provides)
      if (id.is_string() && isSafeToken(id.get<std::string>()))
        meta.Provides.push_back(id.get<std::string>());
  if (links.Jars.is_array())
    for (const auto& jar : links.Jars) {
      nestedJarRecord nested;
      if (!fromJSON(jar, nested)) continue;
      if (std::string id = nestedModuleID(nested.File); !id.empty()) meta.Provides.push_back(id);
    }
}

result<modMeta> metaFromArchive(result<zipArchive> archive) {
  if (!archive) return fail("올바른 JAR 압축 파일이 아닙니다.");
  auto entries = archive->entries();
  auto entry = std::ranges::find(entries, "fabric.mod.json", &zipEntryInfo::name);
  if (entry == entries.end()) return fail("Fabric 모드 정보를 찾지 못했습니다.");
  // What the archive declares is refused before anything is inflated; the read keeps its own
  // limit, since the declaration may understate what the entry holds.
  constexpr std::string_view tooLargeText = "Fabric 모드 메타데이터가 너무 큽니다.";
  if (entry->size > modMetaLimit) return fail(std::string(tooLargeText));
  auto text = archive->readEntryAt(entry->index, modMetaLimit, tooLargeText);
  if (!text) return fail(text.error());
  modMeta meta;
  if (auto decoded = decodeJSON(*text, meta); !decoded) return fail(decoded.error());
  if (!isSafeToken(meta.ID) || trimSpace(meta.Version).empty())
    return fail("Fabric 모드 ID 또는 버전이 올바르지 않습니다.");
  if (meta.Name.empty()) meta.Name = meta.ID;
  readLinks(*text, meta);
  return meta;
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// Keys are matched against the id in a JAR's metadata.
const std::map<std::string, catalogEntry>& modCatalog() {
  static const std::map<std::string, catalogEntry> catalog{
      {"fabric-api", {"fabric-api", "Fabric API"}},
      {"sodium", {"sodium", "Sodium"}},
      {"modmenu", {"modmenu", "Mod Menu"}},
  };
  return catalog;
}

bool canCustomize(const profile& p) { return p.loaderKind() == profileKind::fabric; }

result<modMeta> readModMeta(const fs::path& jar) { return metaFromArchive(zipArchive::openFile(jar)); }

result<modMeta> readModMetaFromBytes(std::string_view bytes) {
  return metaFromArchive(zipArchive::openView(bytes));
}

result<std::vector<modStatus>> ownMods(const dataPaths& paths, const profile& p) {
  std::vector<modStatus> rows;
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
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return utf8Path(a.path().filename()) < utf8Path(b.path().filename());
  });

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
      if (auto opened = openForReading(entry.path()); !opened) return fail(opened.error());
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
      row.Rollback = row.Managed && fs::exists(paths.backupMod(p.ID, meta->ID), code);
      row.Depends = std::move(meta->Depends);
      row.Provides = std::move(meta->Provides);
    } else {
      row.Name = name;
      row.Version = "메타데이터 없음";
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace kestro
