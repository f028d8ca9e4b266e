/*
 * Turns JAR files into records of mod id, name, version, mixin configs and class packages, then
 * finds which record a class or mixin config belongs to. A folder and raw bytes both end in
 * indexArchive, which walks the entry list once and then reads metadata in a fixed order: Fabric,
 * the TOML files while no id is known, the manifest while no mixin config is known. The two
 * lookups return pointers into the caller's vector, so it must outlive the result and stay
 * unchanged meanwhile.
 */
#include "play/mod_jar_index.h"

#include <re2/re2.h>

#include <algorithm>
#include <set>

#include "base/json.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "base/zip_archive.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// Metadata files are a few kilobytes; a larger one is not worth reading after a crash.
constexpr std::uint64_t jarMetadataLimit = 131072;
// A modpack's biggest JARs hold tens of thousands of classes; past this the packages stop.
constexpr std::size_t maxJarEntries = 200000;

std::string jsonText(const jsonValue& object, std::string_view key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Text that is not a JSON object leaves jar untouched, and a missing id stays empty; either way
// indexArchive goes on to the TOML files.
void readFabricMetadata(const std::string& text, modJarInfo& jar) {
  auto parsed = parseJSON(text);
  if (!parsed || !parsed->is_object()) return;
  jar.ID = jsonText(*parsed, "id");
  jar.Name = jsonText(*parsed, "name");
  jar.Version = jsonText(*parsed, "version");
  auto mixins = parsed->find("mixins");
  if (mixins == parsed->end() || !mixins->is_array()) return;
  // A mixin entry is a config's file name, or an object naming it with the side it runs on.
  for (const auto& entry : *mixins) {
    if (entry.is_string()) jar.MixinConfigs.push_back(entry.get<std::string>());
    if (entry.is_object() && !jsonText(entry, "config").empty())
      jar.MixinConfigs.push_back(jsonText(entry, "config"));
  }
}

// The first value of a key in a mods.toml: only the first [[mods]] table matters here, and the
// keys of the file's header (modLoader, license) have other names.
std::string tomlValue(const std::string& text, const RE2& key) {
  std::string value;
  RE2::PartialMatch(text, key, &value);
  return value;
}

// The patterns are anchored to line starts, so a key behind a # is not matched, and they accept
// double-quoted values only.
void readForgeMetadata(const std::string& text, modJarInfo& jar) {
  static const RE2& modID = *new RE2(R"re((?m)^\s*modId\s*=\s*"([^"]+)")re");
  static const RE2& displayName = *new RE2(R"re((?m)^\s*displayName\s*=\s*"([^"]+)")re");
  static const RE2& version = *new RE2(R"re((?m)^\s*version\s*=\s*"([^"]+)")re");
  static const RE2& mixinConfig = *new RE2(R"re((?m)^\s*config\s*=\s*"([^"]+)")re");
  jar.ID = tomlValue(text, modID);
  jar.Name = tomlValue(text, displayName);
  std::string declared = tomlValue(text, version);
  // "${file.jarVersion}" stands for the manifest's version, which says nothing more to a player.
  if (!declared.starts_with("${")) jar.Version = declared;
  // Unlike the single values above, every config line counts: each match moves input past itself,
  // which also ends the loop.
  re2::StringPiece input(text);
  std::string config;
  while (RE2::FindAndConsume(&input, mixinConfig, &config)) jar.MixinConfigs.push_back(config);
}

// Forge's older mixin mods name their configs in the manifest instead.
void readManifestMixins(const std::string& text, modJarInfo& jar) {
  static const RE2& line = *new RE2(R"re((?m)^MixinConfigs:\s*([^\r\n]+))re");
  std::string list;
  if (!RE2::PartialMatch(text, line, &list)) return;
  std::string_view rest = list;
  while (!rest.empty()) {
    auto comma = rest.find(',');
    std::string name = trimSpace(rest.substr(0, comma));
    if (!name.empty()) jar.MixinConfigs.push_back(std::move(name));
    // "a.json, b.json" gives "a.json", then " b.json", which is trimmed. The npos case needs its
    // own branch: npos + 1 wraps to 0, and the last name would repeat forever.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
}

modJarInfo indexArchive(zipArchive& archive, std::string fileName) {
  modJarInfo jar;
  jar.File = std::move(fileName);
  std::set<std::string> packages;
  std::set<std::string> metadata;
  auto entries = archive.entries();
  if (entries.size() > maxJarEntries) entries.resize(maxJarEntries);
  for (const auto& entry : entries) {
    if (!entry.regular) continue;
    const std::string& name = entry.name;
    // Classes below META-INF, such as a multi-release JAR's per-version copies, would add packages
    // like META-INF.versions.9 that no class name carries.
    if (name.ends_with(".class") && !name.starts_with("META-INF/")) {
      auto slash = name.rfind('/');
      // A class at the JAR's root has no package to match by. Otherwise "net/example/Main.class"
      // yields "net.example".
      if (slash == std::string::npos) continue;
      std::string package = name.substr(0, slash);
      std::replace(package.begin(), package.end(), '/', '.');
      packages.insert(std::move(package));
    } else if (name == "fabric.mod.json" || name == "META-INF/mods.toml" ||
               name == "META-INF/neoforge.mods.toml" || name == "META-INF/MANIFEST.MF") {
      metadata.insert(name);
    }
  }
  // An absent entry and a failed read both come back as empty text, so callers test only for that.
  auto read = [&](std::string_view name) -> std::string {
    if (!metadata.contains(std::string(name))) return {};
    auto text = archive.readEntry(name, jarMetadataLimit);
    return text ? *text : std::string();
  };
  if (auto fabric = read("fabric.mod.json"); !fabric.empty()) readFabricMetadata(fabric, jar);
  for (std::string_view toml : {"META-INF/neoforge.mods.toml", "META-INF/mods.toml"}) {
    if (!jar.ID.empty()) break;
    if (auto text = read(toml); !text.empty()) readForgeMetadata(text, jar);
  }
  if (jar.MixinConfigs.empty())
    if (auto manifest = read("META-INF/MANIFEST.MF"); !manifest.empty()) readManifestMixins(manifest, jar);
  // The set has already dropped duplicates and sorted the names, as Packages promises.
  jar.Packages.assign(packages.begin(), packages.end());
  return jar;
}

std::string dottedClass(std::string_view className) {
  std::string dotted(className);
  std::replace(dotted.begin(), dotted.end(), '/', '.');
  return dotted;
}

}  // namespace

std::vector<modJarInfo> indexModJars(const fs::path& modsFolder) {
  std::vector<std::pair<std::string, fs::path>> files;
  std::error_code code;
  fs::directory_iterator walk(modsFolder, code);
  for (; !code && walk != fs::directory_iterator(); walk.increment(code)) {
    std::string name = utf8Path(walk->path().filename());
    // Symlinks are tested first because is_regular_file follows them. An error left in code by
    // these checks does not stop the walk, since increment sets it anew.
    if (!lowerASCII(name).ends_with(".jar") || walk->is_symlink(code) || !walk->is_regular_file(code))
      continue;
    files.emplace_back(std::move(name), walk->path());
  }
  // Directory order is unspecified; sorting by name also makes ties in the lookups below come out
  // the same each time.
  std::sort(files.begin(), files.end());
  std::vector<modJarInfo> jars;
  for (auto& [name, file] : files) {
    auto archive = zipArchive::openFile(file);
    if (!archive) {
      jars.push_back(modJarInfo{.File = name});
      continue;
    }
    jars.push_back(indexArchive(*archive, name));
  }
  return jars;
}

modJarInfo indexModJarBytes(std::string bytes, std::string fileName) {
  auto archive = zipArchive::openBytes(std::move(bytes));
  if (!archive) return modJarInfo{.File = std::move(fileName)};
  return indexArchive(*archive, std::move(fileName));
}

// The dot after the prefix keeps "net.example" from claiming "net.examples.Main". For
// "net.example.api.Tool", "net.example.api" (15 characters) beats "net.example" (11). At equal
// length the earlier JAR stays the owner.
const modJarInfo* modOwningClass(const std::vector<modJarInfo>& jars, std::string_view className) {
  std::string dotted = dottedClass(className);
  const modJarInfo* owner = nullptr;
  std::size_t longest = 0;
  for (const auto& jar : jars)
    for (const auto& package : jar.Packages)
      if (package.size() > longest && dotted.size() > package.size() && dotted.starts_with(package) &&
          dotted[package.size()] == '.') {
        owner = &jar;
        longest = package.size();
      }
  return owner;
}

// The name must match exactly, case included; when several JARs list it, the first one wins.
const modJarInfo* modOwningMixinConfig(const std::vector<modJarInfo>& jars, std::string_view config) {
  for (const auto& jar : jars)
    if (std::ranges::find(jar.MixinConfigs, config) != jar.MixinConfigs.end()) return &jar;
  return nullptr;
}

}  // namespace kestro
