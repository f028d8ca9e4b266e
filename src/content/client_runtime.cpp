#include "content/client_runtime.h"

#include "base/carried_files.h"
#include "base/zip_archive.h"

namespace kestro {

std::string bundledClientPath(std::string_view game) {
  if (game == "1.21.11") return "kestro-client.jar";
  std::string path = "kestro-client-";
  path += game;
  path += ".jar";
  return path;
}

std::optional<std::string_view> bundledClient(std::string_view game) {
  return carriedFile("clients/" + bundledClientPath(game));
}

std::optional<std::string_view> runtimeAgentJar() { return carriedFile("runtime/ulvo-runtime.jar"); }

std::optional<std::string_view> carriedLaunchEntry() { return carriedFile("runtime/kestro-launch.jar"); }

const std::set<std::string>& runtimeTargets() {
  // Built on the first call and kept until exit, so a failed read leaves the set empty for good.
  static const std::set<std::string> targets = [] {
    std::set<std::string> found;
    auto jar = runtimeAgentJar();
    if (!jar) return found;
    auto archive = zipArchive::openBytes(std::string(*jar));
    if (!archive) return found;
    constexpr std::string_view prefix = "game/", suffix = ".properties";
    for (const std::string& name : archive->entryNames()) {
      std::string_view entry = name;
      if (!entry.starts_with(prefix) || !entry.ends_with(suffix)) continue;
      // "game/1.8.9-forge.properties" gives "1.8.9-forge". Prefix and suffix cannot overlap, so
      // the length never wraps; "game/.properties" gives an empty target, dropped below.
      std::string_view target = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
      // The agent looks only directly under game/.
      if (!target.empty() && target.find('/') == std::string_view::npos) found.emplace(target);
    }
    return found;
  }();
  return targets;
}

std::string runtimeTargetFor(std::string_view game, std::string_view loader) {
  // Checked first, so other loaders never cause the JAR to be opened here.
  if (loader != "vanilla" && loader != "forge") return "";
  const auto& targets = runtimeTargets();
  std::string paired(game);
  paired += '-';
  paired += loader;
  if (targets.contains(paired)) return paired;
  if (std::string version(game); targets.contains(version)) return version;
  return "";
}

}  // namespace kestro
