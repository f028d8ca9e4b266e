#include "install/forge.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/patterns.h"
#include "install/forge_installer.h"
#include "install/maven.h"
#include "net/downloads.h"
#include "net/hosts.h"

namespace kestro {

namespace {

struct forgePromotions {
  std::map<std::string, std::string> Promos;  // "<game>-recommended", "<game>-latest" → build
  static constexpr auto jsonFields() { return std::tuple{jsonField("promos", &forgePromotions::Promos)}; }
};

struct forgeDataEntry {
  std::string Client;
  static constexpr auto jsonFields() { return std::tuple{jsonField("client", &forgeDataEntry::Client)}; }
};

// What the launcher reads of a modern installer's "install_profile.json".
struct modernInstallProfile {
  std::vector<gameLibrary> Libraries;
  std::map<std::string, forgeDataEntry> Data;
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("libraries", &modernInstallProfile::Libraries),
                      jsonField("data", &modernInstallProfile::Data)};
  }
};

struct legacyInstallSection {
  std::string Path;      // the universal jar's Maven coordinate
  std::string FilePath;  // the universal jar's entry in the installer
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("path", &legacyInstallSection::Path),
                      jsonField("filePath", &legacyInstallSection::FilePath)};
  }
};

// A legacy installer's "install_profile.json": the layer is inside it.
struct legacyInstallProfile {
  legacyInstallSection Install;
  gameMetadata VersionInfo;
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("install", &legacyInstallProfile::Install),
                      jsonField("versionInfo", &legacyInstallProfile::VersionInfo)};
  }
};

// The installer files the processors generate and the launcher checks afterwards.
constexpr std::string_view forgeGeneratedKeys[] = {"MC_SLIM", "MC_EXTRA", "PATCHED"};

std::string promotedBuild(const forgePromotions& promotions, const std::string& key) {
  auto found = promotions.Promos.find(key);
  return found == promotions.Promos.end() ? std::string() : found->second;
}

std::string forgeDataClient(const modernInstallProfile& profile, const std::string& key) {
  auto found = profile.Data.find(key);
  return found == profile.Data.end() ? std::string() : found->second.Client;
}

// Install profiles write literal values in single quotes ('<digest>').
std::string_view withoutSingleQuotes(std::string_view text) {
  while (text.starts_with('\'')) text.remove_prefix(1);
  while (text.ends_with('\'')) text.remove_suffix(1);
  return text;
}

// Old installers name the Forge Maven by the files host's former address, which now only
// redirects; the Maven host serves the same paths.
bool isOldForgeMaven(std::string_view url) {
  const std::string path = std::string(hosts::forgeFiles) + "/maven/";
  return url == "http://" + path || url == "https://" + path;
}

// A modern installer's own needs: the libraries its processors run with, downloaded into the
// build folder, and the files they make (the slim and extra client, the patched client) with
// the digests the install profile gives them.
status planForgeDependencies(zipArchive& installer, gamePlan& plan) {
  if (!plan.forge) return fail("Forge dependencies planned without a Forge setup");
  forgeSetup& setup = *plan.forge;
  auto bytes = forgeZipEntry(installer, "install_profile.json", forgeInstallProfileCap);
  if (!bytes) return fail(bytes.error());
  modernInstallProfile profile;
  if (auto decoded = decodeJSON(*bytes, profile); !decoded) return fail(decoded.error());

  // The processors' own libraries: fetched like any library, but never on the game's class path.
  const auto libraryFolder = setup.root / "libraries";
  for (const gameLibrary& library : profile.Libraries) {
    const gameFile& artifact = library.Downloads.Artifact;
    if (artifact.URL.empty() || artifact.Path.empty()) continue;
    auto destination = safeChild(libraryFolder, artifact.Path);
    if (!destination) return fail(destination.error());
    plan.downloads.push_back(downloadJob{artifact, std::move(*destination), false});
  }

  // A file without a published digest is not checked: there is nothing to check it against.
  for (std::string_view key : forgeGeneratedKeys) {
    const std::string value = forgeDataClient(profile, std::string(key));
    const std::string quoted = forgeDataClient(profile, std::string(key) + "_SHA");
    const std::string_view digest = withoutSingleQuotes(quoted);
    if (!value.starts_with('[') || !value.ends_with(']') || !isSHA1Hex(digest)) continue;
    auto path = mavenArtifact(std::string_view(value).substr(1, value.size() - 2));
    if (!path) return fail(path.error());
    auto destination = safeChild(libraryFolder, *path);
    if (!destination) return fail(destination.error());
    gameFile expected;
    expected.SHA1 = std::string(digest);
    setup.generated.push_back(downloadJob{std::move(expected), std::move(*destination), false});
  }
  return ok;
}

// A legacy installer: unpacks the universal jar into the legacy library store (again at every
// planning) and fills layer with the installer's version document, minus the libraries the
// client does not need and with old repository addresses brought up to date.
status readLegacyForge(const jobContext& context, zipArchive& installer, gamePlan& plan,
                       gameMetadata& layer) {
  auto bytes = forgeZipEntry(installer, "install_profile.json", legacyInstallProfileCap);
  if (!bytes) return fail(bytes.error());
  legacyInstallProfile profile;
  if (auto decoded = decodeJSON(*bytes, profile); !decoded) return fail(decoded.error());

  auto path = mavenArtifact(profile.Install.Path);
  if (!path) return fail(path.error());
  // The entry's name becomes no path of ours, but a name with folders in it is no file this
  // generation of installers ever carried.
  std::string_view entryName = profile.Install.FilePath;
  if (entryName.starts_with('/')) entryName.remove_prefix(1);
  if (!isSafeToken(entryName) || !entryName.ends_with(".jar"))
    return fail("이전 Forge 파일 이름을 읽을 수 없어요.");
  auto universal = forgeZipEntry(installer, entryName, legacyUniversalJarCap);
  if (!universal) return fail(universal.error());
  auto destination = safeChild(plan.librariesDir, *path);
  if (!destination) return fail(destination.error());
  // Written at every planning: the installer is verified, the unpacked copy is not.
  if (auto written = atomicWrite(*destination, *universal); !written) return fail(written.error());

  layer = std::move(profile.VersionInfo);
  std::vector<gameLibrary> libraries;
  for (gameLibrary& library : layer.Libraries) {
    if (library.ClientRequired.has_value() && !*library.ClientRequired) continue;
    if (library.Name == profile.Install.Path) {
      // The universal jar comes before every library on the class path.
      plan.classpath.push_back(*destination);
      continue;
    }
    if (library.URL.empty() && library.Downloads.Artifact.Path.empty())
      library.URL = hosts::https(hosts::gameLibraries);
    if (isOldForgeMaven(library.URL)) library.URL = hosts::https(hosts::forgeMaven);
    libraries.push_back(std::move(library));
  }
  layer.Libraries = std::move(libraries);
  if (auto stopped = context.err()) return fail(*stopped);
  return ok;
}

}  // namespace

result<gameMetadata> forgeLayer(const planningHost& host, const jobContext& context, gamePlan& plan,
                                const std::filesystem::path& versionFolder,
                                const std::filesystem::path& clientJar, const profile& p) {
  const auto forgeFolder = host.paths.gameCache() / "forge";
  forgePromotions promotions;
  const std::string promotionsURL =
      hosts::https(hosts::forgeFiles) + "net/minecraftforge/forge/promotions_slim.json";
  if (auto fetched =
          cachedCatalog(host.http, context, promotionsURL, forgeFolder / "promotions.json", promotions);
      !fetched)
    return fail(fetched.error());

  std::string build = promotedBuild(promotions, p.Game + "-recommended");
  if (build.empty()) build = promotedBuild(promotions, p.Game + "-latest");
  if (!isSafeToken(build)) return fail("Minecraft " + p.Game + "에 맞는 Forge 빌드가 없어요.");

  // Old builds exist only under a name that repeats the game version after the build.
  const std::string version = p.Game + "-" + build;
  auto installer = getForgeInstaller(host.http, context, forgeFolder, version);
  if (!installer && !context.done() && !version.ends_with("-" + p.Game))
    installer = getForgeInstaller(host.http, context, forgeFolder, version + "-" + p.Game);
  if (!installer) return fail(installer.error());

  auto archive = zipArchive::openFile(installer->installer);
  if (!archive) return fail(archive.error());

  auto setup = std::make_shared<forgeSetup>();
  setup->root = installer->buildFolder;
  setup->installer = installer->installer;
  setup->game = p.Game;
  setup->parentJSON = versionFolder / "client.json";
  setup->parentJAR = clientJar;
  plan.forge = setup;

  gameMetadata layer;
  auto versionDocument = forgeZipEntry(*archive, "version.json", forgeVersionCap);
  if (!versionDocument && versionDocument.error().is(errorKind::notFound)) {
    if (auto legacy = readLegacyForge(context, *archive, plan, layer); !legacy) return fail(legacy.error());
    plan.forge.reset();
  } else if (!versionDocument) {
    return fail(versionDocument.error());
  } else {
    if (auto decoded = decodeJSON(*versionDocument, layer); !decoded) return fail(decoded.error());
    setup->version = layer.ID;
    if (auto planned = planForgeDependencies(*archive, plan); !planned) return fail(planned.error());
  }

  if (!isSafeToken(layer.ID) || layer.InheritsFrom != p.Game || !isJavaClassName(layer.MainClass))
    return fail("Forge의 Minecraft 버전 또는 실행 정보가 맞지 않아요.");
  return layer;
}

}  // namespace kestro
