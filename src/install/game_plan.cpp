#include "install/game_plan.h"

#include <algorithm>
#include <future>
#include <iterator>
#include <stop_token>
#include <string>
#include <system_error>

#include "base/digest.h"
#include "base/known_folders.h"
#include "base/patterns.h"
#include "base/utf8_path.h"
#include "content/performance.h"
#include "content/versions.h"
#include "install/assets.h"
#include "install/fabric.h"
#include "install/forge.h"
#include "install/java_runtime.h"
#include "install/libraries.h"
#include "install/maven.h"
#include "install/rules.h"

namespace kestro {

namespace {

// The folder the game loads its natives from. Java on Windows hands java.library.path and the
// natives' names to the system through the ANSI code page, and LWJGL 2 and the older games'
// runtimes load from there, so a Hangul user name the code page cannot spell makes every native
// fail to load. Such a game folder gets its natives under an ASCII-only folder of the machine,
// one per data directory (the digest of its path: each user's launcher has its own) and profile.
std::filesystem::path nativesFolder(const planningHost& host, const std::string& profileID) {
  const auto gameDir = host.paths.gameDir(profileID);
  const std::string path = utf8Path(gameDir);
  const bool ascii = std::ranges::all_of(path, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (host.platform.osName != "windows" || ascii) return gameDir / ".kestro-natives";
  const auto shared = asciiOnlySharedFolder();
  if (shared.empty()) return gameDir / ".kestro-natives";
  const std::string owner = digestHex(digestAlgorithm::sha1, utf8Path(host.paths.root)).substr(0, 16);
  return shared / "KestroLauncher" / "natives" / pathFromUTF8(owner) / pathFromUTF8(profileID);
}

// The loader layer's arguments and libraries on top of the base version's. A layer library
// replaces the base library of the same group, artifact and classifier where it stood, so the
// class path keeps the base order.
status mergeLayer(gamePlan& plan, std::vector<gameLibrary>& libraries, const gameMetadata& layer) {
  plan.meta.MainClass = layer.MainClass;
  plan.runtimeVersion = layer.ID;
  if (!layer.MinecraftArguments.empty()) {
    auto game = legacyGameArguments(layer.MinecraftArguments);
    if (!game) return fail(game.error());
    plan.argumentsList.Game = std::move(*game);
  } else {
    plan.argumentsList.Game.insert(plan.argumentsList.Game.end(), layer.Arguments.Game.begin(),
                                   layer.Arguments.Game.end());
  }
  plan.argumentsList.JVM.insert(plan.argumentsList.JVM.end(), layer.Arguments.JVM.begin(),
                                layer.Arguments.JVM.end());
  for (const auto& library : layer.Libraries) {
    auto key = libraryKey(library.Name);
    auto same = std::find_if(libraries.begin(), libraries.end(),
                             [&](const gameLibrary& base) { return libraryKey(base.Name) == key; });
    if (same != libraries.end())
      *same = library;
    else
      libraries.push_back(library);
  }
  return ok;
}

// One job per destination: the same file named twice (two asset names with one content, a
// library listed by both layers) is fetched once.
void collapseDownloads(std::vector<downloadJob>& downloads) {
  std::sort(downloads.begin(), downloads.end(),
            [](const downloadJob& a, const downloadJob& b) { return a.destination < b.destination; });
  auto last = std::unique(downloads.begin(), downloads.end(), [](const downloadJob& a, const downloadJob& b) {
    return a.destination == b.destination;
  });
  downloads.erase(last, downloads.end());
}

// The asset index and the Java runtime's catalog and manifest depend only on the version
// document, and planning is a chain of round trips before the first game file can start, so the
// runtime is planned on a thread of its own, into a plan of its own, while the assets are
// planned here. Errors keep their order: the assets' first, then the runtime's.
status planAssetsAndJava(const planningHost& host, const jobContext& context, gamePlan& plan,
                         const std::filesystem::path& gameDir, const std::filesystem::path& cacheRoot) {
  std::stop_source javaStop;
  std::stop_callback linkToJob(context.token(), [&] { javaStop.request_stop(); });
  const jobContext javaContext(javaStop.get_token(), context.deadline());
  gamePlan javaPart;
  javaPart.meta.JavaVersion = plan.meta.JavaVersion;
  std::future<status> java;
  try {
    java = std::async(std::launch::async, [&] { return planJava(host, javaContext, javaPart, cacheRoot); });
  } catch (const std::system_error&) {
    // No thread to be had: the runtime is planned after the assets instead.
  }
  status assets = planAssets(host, context, plan, gameDir);
  if (!assets) javaStop.request_stop();  // its work is of no use now
  status javaPlanned =
      java.valid() ? java.get() : (assets ? planJava(host, context, javaPart, cacheRoot) : ok);
  if (!assets) return assets;
  if (!javaPlanned) return javaPlanned;
  plan.java = std::move(javaPart.java);
  plan.runtimeLinks.insert(plan.runtimeLinks.end(), std::make_move_iterator(javaPart.runtimeLinks.begin()),
                           std::make_move_iterator(javaPart.runtimeLinks.end()));
  // Exactly the room needed: the list lives for the whole install, and growing it by insert
  // would double its thousands of entries' room.
  plan.downloads.reserve(plan.downloads.size() + javaPart.downloads.size());
  plan.downloads.insert(plan.downloads.end(), std::make_move_iterator(javaPart.downloads.begin()),
                        std::make_move_iterator(javaPart.downloads.end()));
  return ok;
}

}  // namespace

result<gamePlan> planGame(const planningHost& host, const jobContext& context, const profile& p) {
  const auto cacheRoot = host.paths.gameCache();
  auto manifest = readVersionsManifest(host.http, context, host.paths);
  if (!manifest) return fail(manifest.error());

  // Only releases are planned: snapshots come and go and their documents change under one id.
  const manifestEntry* entry = manifest->release(p.Game);
  if (!entry || entry->URL.empty()) return fail("선택한 Minecraft 정식 버전을 찾지 못했어요.");

  gamePlan plan;
  const auto versionFolder = cacheRoot / "versions" / pathFromUTF8(p.Game);
  gameFile profileDocument;
  profileDocument.URL = entry->URL;
  profileDocument.SHA1 = entry->SHA1;
  if (auto fetched =
          signedJSON(host.http, context, versionFolder / "client.json", plan.meta, profileDocument);
      !fetched)
    return fail(fetched.error());
  if (plan.meta.ID != p.Game || !isJavaClassName(plan.meta.MainClass))
    return fail("Minecraft 실행 메타데이터가 올바르지 않아요.");
  if (auto normalized = normalizeArguments(plan.meta); !normalized) return fail(normalized.error());
  if (!isSafeToken(plan.meta.AssetIndex.ID) || !isSafeToken(plan.meta.JavaVersion.Component))
    return fail("공식 게임 파일 목록에 필수 항목이 없습니다.");
  plan.argumentsList = plan.meta.Arguments;

  const auto gameDir = host.paths.gameDir(p.ID);
  plan.nativeDir = nativesFolder(host, p.ID);
  plan.assetsDir = cacheRoot / "assets";
  plan.librariesDir =
      p.kind() == profileKind::forge ? cacheRoot / "forge" / "libraries" : cacheRoot / "libraries";

  const auto clientJar = versionFolder / pathFromUTF8(p.Game + ".jar");
  plan.downloads.push_back(downloadJob{plan.meta.Downloads.Client, clientJar, false});

  auto libraries = plan.meta.Libraries;
  if (p.kind() != profileKind::vanilla) {
    auto layer = p.kind() == profileKind::forge ? forgeLayer(host, context, plan, versionFolder, clientJar, p)
                                                : fabricLayer(host.http, context, versionFolder, p);
    if (!layer) return fail(layer.error());
    // A modern Forge build keeps every library of its game in its own folder, beside the files
    // its installer generates from them.
    if (plan.forge) plan.librariesDir = plan.forge->root / "libraries";
    if (auto merged = mergeLayer(plan, libraries, *layer); !merged) return fail(merged.error());
  }

  for (const auto& library : libraries) {
    if (!rulesAllow(library.Rules, host.platform, host.osVersion)) continue;
    if (auto planned = planLibrary(host, context, plan, library); !planned)
      return fail(wrapError(library.Name, planned.error()));
  }
  plan.classpath.push_back(clientJar);

  const auto& logging = plan.meta.Logging.Client;
  if (!logging.Argument.empty() && isSafeToken(logging.File.ID)) {
    plan.loggingPath = plan.assetsDir / "log_configs" / pathFromUTF8(logging.File.ID);
    plan.downloads.push_back(downloadJob{logging.File, plan.loggingPath, false});
  }

  if (auto planned = planAssetsAndJava(host, context, plan, gameDir, cacheRoot); !planned)
    return fail(planned.error());

  if (hasPerformance(p)) {
    auto jobs = planPerformance(host.paths.clientRuntimeDir(p.ID), p.Game);
    if (!jobs) return fail(jobs.error());
    plan.downloads.insert(plan.downloads.end(), std::make_move_iterator(jobs->begin()),
                          std::make_move_iterator(jobs->end()));
  }

  collapseDownloads(plan.downloads);
  return plan;
}

}  // namespace kestro
