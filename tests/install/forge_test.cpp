/*
 * Runs the Forge planning code against fake HTTPS hosts and a temporary folder, then checks the
 * resulting plan, the files left in the cache and the requests made. Documents and installers are
 * put on the fakes first; planGame, forgeLayer or getForgeInstaller then runs with a client built
 * from the fake's settings. Two kinds of installer are covered: the older kind gives a plan
 * without a forge setup and with a universal jar leading the class path, the newer gives a setup
 * that lists files to generate. Table cases that plan use a data folder per case, because cached
 * builds and checksums would otherwise carry over.
 */
#include "install/forge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "base/digest.h"
#include "base/files.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "fakes/fake_forge.h"
#include "fakes/fake_game.h"
#include "fakes/https_fake.h"
#include "install/forge_installer.h"
#include "install/game_plan.h"
#include "install/maven.h"
#include "libzip_archive.h"
#include "little_endian.h"
#include "test_folder.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// Hex text is the form in which both installer-checksum.json and the plan's SHA1 fields are
// compared.
std::string sha1Text(std::string_view bytes) { return digestHex(digestAlgorithm::sha1, bytes); }

// Works on the text of the paths, so neither has to exist on disk. A path outside the root comes
// back with leading dots: the client jar seen from a modern build's library folder is
// "../../../versions/1.20.1/1.20.1.jar".
std::string relativeText(const fs::path& path, const fs::path& root) {
  return utf8Path(path.lexically_relative(root).generic_u8string());
}

// The profile carries the game version but no Forge build, so the build that gets planned depends
// on the promotion list being served or cached.
profile forgeProfile(const std::string& game) {
  return profile{"quick-forge-" + game, game, game, "forge", 4};
}

// Every base version a Forge fixture builds on.
const std::vector<std::string> forgeGames{"1.7.10", "1.8.9",   "1.12.2", "1.16.5", "1.20.1",
                                          "1.21.1", "1.21.11", "26.1.2", "26.2"};

// GoogleTest builds a new fixture for each test, so the folder, the fake hosts and their request
// counts start fresh. Nothing is served by the fixture itself: a test has to call serveGames and
// the forge serving methods before it plans.
class ForgeLayer : public ::testing::Test {
 protected:
  // The official documents of the base versions, with one Java runtime each.
  void serveGames(const std::vector<std::string>& games) {
    // A set, because several versions can name the same Java component and each runtime needs to
    // be served once.
    std::set<std::string> components;
    for (const auto& id : games) {
      auto document = versionFixture(id);
      components.insert(document["javaVersion"]["component"].get<std::string>());
      game.serveVersion(document, fakeVersionOptions{.objects = 2, .clientJar = ""});
    }
    game.serveManifest();
    for (const auto& component : components) game.serveRuntime(component, {"windows-x64"});
  }

  // The platform is fixed to Windows instead of being read from the machine running the test. It
  // has to agree with the windows-x64 runtimes that serveGames offers.
  planningHost host(const fs::path& data) {
    return planningHost{client, dataPaths{data, data / ".minecraft"}, windowsPlatform(), "10.0.19045"};
  }
  // Uses the root of the test folder as data directory, so a second call in the same test meets
  // the cache left by the first.
  result<gamePlan> plan(const profile& p) { return planGame(host(folder.path()), jobContext{}, p); }
  // A data directory of its own: builds and their checksums are cached per data directory.
  result<gamePlan> planIn(const fs::path& data, const profile& p) {
    return planGame(host(data), jobContext{}, p);
  }

  // Matches plan() and not planIn(), whose cache lies under the data directory passed to it.
  fs::path cache() const { return folder.path() / "game-cache"; }

  // The order of these members matters: game is built from fake, forge from game and client from
  // the settings of fake. Members are initialised in declaration order, so moving one above what
  // it refers to would use an object that does not exist yet.
  testFolder folder;
  httpsFake fake;
  fakeGame game{fake};
  fakeForge forge{game};
  httpClient client{fake.settings()};
};

// One installer is served, 47.4.10, so picking any other build makes planning fail. In the first
// case the latest build is 47.4.23, which shows that the recommendation wins.
TEST_F(ForgeLayer, ThePromotedBuildIsTheRecommendedOneElseTheLatest) {
  serveGames({"1.20.1"});
  forge.serveInstaller("1.20.1-47.4.10");
  const std::string noBuild = "Minecraft 1.20.1에 맞는 Forge 빌드가 없어요.";
  // The name doubles as the name of the case's data folder, so it must be unique and valid as a
  // folder name.
  struct promotionCase {
    std::string name;
    jsonValue promos;
    std::string error;  // empty: planned with 1.20.1-47.4.10
  };
  // The "neither" case uses 1.20 and 1.20.10, which share their beginning with 1.20.1: the game
  // version must match as a whole, not as a prefix. An empty recommendation falls back to the
  // latest build, but a malformed one does not, even though "a build that climbs" also lists a
  // usable latest build.
  const std::vector<promotionCase> cases{
      {"recommended before latest", {{"1.20.1-recommended", "47.4.10"}, {"1.20.1-latest", "47.4.23"}}, ""},
      {"latest only", {{"1.20.1-latest", "47.4.10"}, {"1.20.2-recommended", "48.1.0"}}, ""},
      {"an empty recommendation counts as none",
       {{"1.20.1-recommended", ""}, {"1.20.1-latest", "47.4.10"}},
       ""},
      {"neither", {{"1.20-latest", "46.0.14"}, {"1.20.10-recommended", "1"}}, noBuild},
      {"a build that climbs", {{"1.20.1-recommended", "../47.4.10"}, {"1.20.1-latest", "47.4.10"}}, noBuild},
      {"a build with a folder", {{"1.20.1-recommended", "47/4.10"}}, noBuild},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forge.servePromotions(c.promos);
    // With a shared folder, the promotions.json cached by one case could answer for the next.
    const auto data = folder.path() / c.name;
    auto planned = planIn(data, forgeProfile("1.20.1"));
    if (!c.error.empty()) {
      ASSERT_FALSE(planned);
      EXPECT_EQ(planned.error().text, c.error);
      // The valid latest build was not fetched in place of the refused recommendation.
      EXPECT_FALSE(fs::exists(data / "game-cache" / "forge" / "1.20.1-47.4.10"));
      continue;
    }
    ASSERT_TRUE(planned) << planned.error().text;
    ASSERT_TRUE(planned->forge);
    EXPECT_EQ(planned->forge->root, data / "game-cache" / "forge" / "1.20.1-47.4.10");
    EXPECT_TRUE(fs::is_regular_file(data / "game-cache" / "forge" / "promotions.json"));
  }
}

// Shares the 1.8.9 setup between tests. serveLegacy must run before plan, since the fixture serves
// nothing on its own.
class LegacyForge : public ForgeLayer {
 protected:
  // 1.8.9 as Forge promotes it: build 11.15.1.2318, published only under its long name, with
  // the install profile of its first years (libraries on the old files host).
  servedForgeInstaller serveLegacy(forgeInstallerOptions options = {}) {
    serveGames({"1.8.9"});
    forge.servePromotions();
    // Replaces any install profile the caller chose; the other options pass through unchanged.
    options.installProfile = "install_profile.before-2021-reimport.json";
    return forge.serveInstaller("1.8.9-11.15.1.2318-1.8.9", options);
  }

  // Relative to the library store. The long version, with 1.8.9 at both ends, appears in the
  // folder name and again in the file name.
  const std::string universalPath =
      "net/minecraftforge/forge/1.8.9-11.15.1.2318-1.8.9/forge-1.8.9-11.15.1.2318-1.8.9.jar";
};

TEST_F(LegacyForge, AnOldBuildIsFoundUnderItsLongNameAndKeepsItsLongFolder) {
  auto served = serveLegacy();
  auto planned = plan(forgeProfile("1.8.9"));
  ASSERT_TRUE(planned) << planned.error().text;

  // The short name was asked for once, then the long one.
  const std::string shortName =
      "/net/minecraftforge/forge/1.8.9-11.15.1.2318/forge-1.8.9-11.15.1.2318-installer.jar";
  // The checksum is requested before the jar. When the short name has no checksum, that attempt
  // ends there, which is why the jar under the short name has a count of 0.
  EXPECT_EQ(fake.calls("maven.minecraftforge.net", shortName + ".sha1"), 1);
  EXPECT_EQ(fake.calls("maven.minecraftforge.net", shortName), 0);
  const auto build = cache() / "forge" / "1.8.9-11.15.1.2318-1.8.9";
  // A missing or unreadable file becomes an empty string here and fails the comparison instead of
  // throwing.
  EXPECT_EQ(readFile(build / "forge-installer.jar").value_or(""), served.archive);
  std::string stored;
  ASSERT_TRUE(readJSON(build / "installer-checksum.json", stored));
  EXPECT_EQ(stored, served.sha1);
  // The failed attempt under the short name must not leave a build folder behind.
  EXPECT_FALSE(fs::exists(cache() / "forge" / "1.8.9-11.15.1.2318"));
}

TEST_F(LegacyForge, TheUniversalJarComesFirstAndOnlyWhatTheClientNeedsIsFetchedFromTheMavenHost) {
  auto served = serveLegacy();
  auto planned = plan(forgeProfile("1.8.9"));
  ASSERT_TRUE(planned) << planned.error().text;
  const auto libraries = cache() / "forge" / "libraries";
  const auto universal = libraries / pathFromUTF8(universalPath);

  // An older installer has nothing to generate, so the plan carries no setup and uses the library
  // folder shared under forge instead of one per build.
  EXPECT_FALSE(planned->forge);
  EXPECT_EQ(planned->librariesDir, libraries);
  EXPECT_EQ(planned->meta.MainClass, "net.minecraft.launchwrapper.Launch");
  EXPECT_EQ(planned->runtimeVersion, "1.8.9-forge1.8.9-11.15.1.2318-1.8.9");
  const auto& gameArguments = planned->argumentsList.Game;
  auto tweak = std::find(gameArguments.begin(), gameArguments.end(), jsonValue("--tweakClass"));
  // Both assertions are fatal because the next check dereferences tweak + 1, which must exist.
  ASSERT_NE(tweak, gameArguments.end());
  ASSERT_NE(tweak + 1, gameArguments.end());
  EXPECT_EQ(*(tweak + 1), "net.minecraftforge.fml.common.launcher.FMLTweaker");

  // The universal jar is unpacked from the installer, not downloaded, and leads the class path.
  ASSERT_FALSE(planned->classpath.empty());
  // Order is part of the contract: the Forge jar comes before the libraries, and the game's own
  // jar closes the class path.
  EXPECT_EQ(planned->classpath.front(), universal);
  EXPECT_EQ(readFile(universal).value_or(""), served.universalJar);
  EXPECT_EQ(planned->classpath.back(), cache() / "versions" / "1.8.9" / "1.8.9.jar");

  // Looking up a missing key with [] inserts an empty address, so a library that was not planned
  // fails as a mismatch. The loop over the jline check runs before those lookups.
  std::map<std::string, std::string> urls;  // destination under the library store → address
  for (const auto& job : planned->downloads)
    if (job.destination.starts_with(libraries.native()))
      urls[relativeText(job.destination, libraries)] = job.file.URL;
  EXPECT_FALSE(urls.contains(universalPath));
  // Server-only: its "clientreq" is false.
  for (const auto& [path, url] : urls) EXPECT_FALSE(path.starts_with("jline/")) << path;
  for (const auto& entry : planned->classpath) EXPECT_FALSE(utf8Path(entry).contains("jline")) << entry;
  // Old files-host addresses come from the Maven host; libraries without an address from the
  // game libraries host.
  EXPECT_EQ(urls["org/scala-lang/scala-library/2.11.1/scala-library-2.11.1.jar"],
            "https://maven.minecraftforge.net/org/scala-lang/scala-library/2.11.1/scala-library-2.11.1.jar");
  EXPECT_EQ(urls["net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar"],
            "https://libraries.minecraft.net/net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar");
  // The base version's own libraries live in the Forge library store too.
  EXPECT_TRUE(urls.contains("com/mojang/netty/1.8.8/netty-1.8.8.jar"));

  // Fetching everything through the fake shows that the planned addresses are really served, and
  // it adds the library requests to the log checked next.
  auto downloaded = completeDownloads(client, jobContext{}, planned->downloads);
  ASSERT_TRUE(downloaded) << downloaded.error().text;
  // Runs after the downloads so that their requests count too. The promotion list is the single
  // address still taken from the old files host.
  for (const auto& request : fake.received()) {
    if (request.host == "files.minecraftforge.net") {
      EXPECT_EQ(request.path, "/net/minecraftforge/forge/promotions_slim.json");
    }
  }

  // The unpacked jar is written again at every planning.
  kestro::writeBytes(universal, "changed by hand");
  ASSERT_TRUE(plan(forgeProfile("1.8.9")));
  EXPECT_EQ(readFile(universal).value_or(""), served.universalJar);
}

// Calls forgeLayer directly, so the library folder that it needs in the plan is filled in by hand.
// No installer is served, so each case must fail; what differs is the kind of error and which
// names were requested.
TEST_F(ForgeLayer, TheLongNameIsTriedOnlyAfterAFailureThatWasNotACancellation) {
  const std::string longName = "1.8.9-11.15.1.2318-1.8.9";
  // The fake counts requests by host and path, so the host part of the address is dropped.
  const auto sha1Of = [](const std::string& version) {
    return splitURL(fakeForge::installerURL(version) + ".sha1").second;
  };
  struct secondNameCase {
    std::string name;
    std::string build;
    bool cancelled;
    std::vector<std::string> notAskedFor;
    // An installer already stored under the long name, which a second attempt would take
    // without asking the network: it fails to open as an archive.
    bool longNameStored = false;
  };
  // In the last case the promoted build already ends in the game version, so its full name is
  // 1.8.9-11.15.1.2318-1.8.9. Adding the suffix again would give 1.8.9-11.15.1.2318-1.8.9-1.8.9,
  // which must not be requested.
  const std::vector<secondNameCase> cases{
      {"cancelled", "11.15.1.2318", true, {longName}},
      {"cancelled with the long name stored", "11.15.1.2318", true, {longName}, true},
      {"already the long name", "11.15.1.2318-1.8.9", false, {longName + "-1.8.9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto data = folder.path() / c.name;
    // A fresh promotion list in the cache, so that even a cancelled planning gets its build.
    kestro::writeBytes(data / "game-cache" / "forge" / "promotions.json",
                       jsonValue{{"promos", {{"1.8.9-recommended", c.build}}}}.dump());
    // The checksum is that of the junk bytes, so the stored file passes as intact and needs no
    // request. A second attempt would therefore fail on opening the archive, and the error would
    // no longer be a cancellation.
    if (c.longNameStored) {
      const auto build = data / "game-cache" / "forge" / longName;
      const std::string stored = "not an installer";
      kestro::writeBytes(build / "forge-installer.jar", stored);
      ASSERT_TRUE(writeJSON(build / "installer-checksum.json", sha1Text(stored)));
    }
    std::stop_source stop;
    // Stopped before the call, so the very first attempt already sees the cancellation.
    if (c.cancelled) stop.request_stop();
    gamePlan planned;
    planned.librariesDir = data / "game-cache" / "forge" / "libraries";
    auto layer = forgeLayer(host(data), jobContext(stop.get_token()), planned,
                            data / "game-cache" / "versions" / "1.8.9",
                            data / "game-cache" / "versions" / "1.8.9" / "1.8.9.jar", forgeProfile("1.8.9"));
    ASSERT_FALSE(layer);
    // Compares in both directions: a cancelled case must report cancellation, and the other must
    // report something else.
    EXPECT_EQ(layer.error().is(errorKind::cancelled), c.cancelled) << layer.error().text;
    for (const auto& version : c.notAskedFor)
      EXPECT_EQ(fake.calls("maven.minecraftforge.net", sha1Of(version)), 0) << version;
  }
}

TEST_F(ForgeLayer, AModernInstallerPlansItsLibrariesAndTheFilesItGenerates) {
  serveGames({"1.20.1"});
  forge.servePromotions();
  auto served = forge.serveInstaller("1.20.1-47.4.10");
  auto planned = plan(forgeProfile("1.20.1"));
  ASSERT_TRUE(planned) << planned.error().text;

  // A modern build keeps its libraries inside its own folder, unlike the older kind.
  const auto root = cache() / "forge" / "1.20.1-47.4.10";
  const auto libraries = root / "libraries";
  ASSERT_TRUE(planned->forge);
  const forgeSetup& setup = *planned->forge;
  EXPECT_EQ(setup.root, root);
  EXPECT_EQ(setup.installer, root / "forge-installer.jar");
  EXPECT_EQ(setup.parentJSON, cache() / "versions" / "1.20.1" / "client.json");
  EXPECT_EQ(setup.parentJAR, cache() / "versions" / "1.20.1" / "1.20.1.jar");
  EXPECT_EQ(setup.game, "1.20.1");
  EXPECT_EQ(setup.version, "1.20.1-forge-47.4.10");
  EXPECT_EQ(planned->librariesDir, libraries);
  EXPECT_EQ(planned->meta.MainClass, "cpw.mods.bootstraplauncher.BootstrapLauncher");
  EXPECT_EQ(planned->runtimeVersion, "1.20.1-forge-47.4.10");

  // The slim and extra client and the patched client, in that order, with the digests the
  // install profile gives them and nothing else: the installer makes them.
  std::vector<std::pair<std::string, std::string>> generated;
  // A vector keeps the order of the jobs, so the comparison below checks order as well as content.
  for (const auto& job : setup.generated) {
    EXPECT_TRUE(job.file.URL.empty());
    EXPECT_EQ(job.file.Size, 0);
    generated.emplace_back(relativeText(job.destination, libraries), job.file.SHA1);
  }
  // The expected digest is taken from the bytes the fake uses as output for that coordinate, the
  // same source the served install profile has to agree with.
  const auto output = [](const std::string& coordinate) {
    return sha1Text(fakeForge::standInOutput(coordinate));
  };
  EXPECT_EQ(generated,
            (std::vector<std::pair<std::string, std::string>>{
                {"net/minecraft/client/1.20.1-20230612.114412/client-1.20.1-20230612.114412-slim.jar",
                 output("net.minecraft:client:1.20.1-20230612.114412:slim")},
                {"net/minecraft/client/1.20.1-20230612.114412/client-1.20.1-20230612.114412-extra.jar",
                 output("net.minecraft:client:1.20.1-20230612.114412:extra")},
                {"net/minecraftforge/forge/1.20.1-47.4.10/forge-1.20.1-47.4.10-client.jar",
                 output("net.minecraftforge:forge:1.20.1-47.4.10:client")}}));

  std::set<std::string> downloads;
  for (const auto& job : planned->downloads) downloads.insert(relativeText(job.destination, libraries));
  std::set<std::string> classpath;
  for (const auto& entry : planned->classpath) classpath.insert(relativeText(entry, libraries));
  // The installer's own tools are fetched but are no part of the game.
  const std::string tools = "net/minecraftforge/installertools/1.4.1/installertools-1.4.1.jar";
  EXPECT_TRUE(downloads.contains(tools));
  EXPECT_FALSE(classpath.contains(tools));
  // The layer's libraries and the base version's share the build's folder.
  for (const auto* library : {"cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar",
                              "com/mojang/logging/1.1.1/logging-1.1.1.jar"}) {
    EXPECT_TRUE(downloads.contains(library)) << library;
    EXPECT_TRUE(classpath.contains(library)) << library;
  }
  // Stops one short of the end: the last entry is exempt from having to lie in the library folder.
  for (auto entry = planned->classpath.begin(); entry + 1 != planned->classpath.end(); ++entry)
    EXPECT_TRUE(entry->native().starts_with(libraries.native())) << *entry;

  const auto& gameArguments = planned->argumentsList.Game;
  // Fatal, because the next check steps back two places from the end.
  ASSERT_GE(gameArguments.size(), 2u);
  EXPECT_EQ(*(gameArguments.end() - 2), "--fml.mcpVersion");
  // The same stamp as in the generated client's version, 1.20.1-20230612.114412.
  EXPECT_EQ(gameArguments.back(), "20230612.114412");

  auto downloaded = completeDownloads(client, jobContext{}, planned->downloads);
  ASSERT_TRUE(downloaded) << downloaded.error().text;
  std::string stored;
  ASSERT_TRUE(readJSON(root / "installer-checksum.json", stored));
  EXPECT_EQ(stored, served.sha1);
}

// Every real installer of the fixtures, each from a data directory of its own, and what its
// install profile makes the installer generate: a data key counts only with a digest, and a
// layer library without an address is generated too.
TEST_F(ForgeLayer, EveryFixtureInstallerPlansWithTheGeneratedFilesItsDataGivesDigestsFor) {
  serveGames(forgeGames);
  struct fixtureCase {
    std::string name;
    std::string build;
    forgeInstallerOptions options;
    jsonValue promos;  // null: the real promotion list
    bool modern;
    std::set<std::string> generated;  // coordinates of the generated files
  };
  // The returned editors capture by value because they run later, when the installer is served and
  // the helper's arguments are gone.
  const auto eraseData = [](const std::string& key) {
    return [key](jsonValue& profile, jsonValue&) { profile["data"].erase(key); };
  };
  const auto setData = [](const std::string& key, const std::string& value) {
    return [key, value](jsonValue& profile, jsonValue&) { profile["data"][key]["client"] = value; };
  };
  const std::string slim = "net.minecraft:client:1.20.1-20230612.114412:slim";
  const std::string extra = "net.minecraft:client:1.20.1-20230612.114412:extra";
  const std::string patched = "net.minecraftforge:forge:1.20.1-47.4.10:client";
  // Erasing or spoiling one digest drops just that file, and a digest counts with or without its
  // single quotes. MC_SLIM without a coordinate drops slim although its digest is still there. The
  // 1.12.2 build with empty data still yields one file, a layer library without an address; 1.16.5
  // yields four, three from its data and one such library. The legacy 1.12.2 case needs its own
  // promotions because the real list leads to 14.23.5.2859.
  const std::vector<fixtureCase> cases{
      {"1.7.10", "1.7.10-10.13.4.1614-1.7.10", {}, nullptr, false, {}},
      {"1.8.9", "1.8.9-11.15.1.2318-1.8.9", {}, nullptr, false, {}},
      {"1.12.2 legacy",
       "1.12.2-14.23.4.2705",
       {.installProfile = "install_profile.before-2021-reimport.json"},
       {{"1.12.2-recommended", "14.23.4.2705"}},
       false,
       {}},
      {"1.12.2 modern with empty data",
       "1.12.2-14.23.5.2859",
       {},
       nullptr,
       true,
       {"net.minecraftforge:forge:1.12.2-14.23.5.2859"}},
      {"1.16.5",
       "1.16.5-36.2.34",
       {},
       nullptr,
       true,
       {"net.minecraft:client:1.16.5-20210115.111550:slim",
        "net.minecraft:client:1.16.5-20210115.111550:extra", "net.minecraftforge:forge:1.16.5-36.2.34:client",
        "net.minecraftforge:forge:1.16.5-36.2.34"}},
      {"1.20.1", "1.20.1-47.4.10", {}, nullptr, true, {slim, extra, patched}},
      {"1.20.1 without a digest for PATCHED",
       "1.20.1-47.4.10",
       {.edit = eraseData("PATCHED_SHA")},
       nullptr,
       true,
       {slim, extra}},
      {"1.20.1 with a digest without quotes",
       "1.20.1-47.4.10",
       {.edit = setData("MC_SLIM_SHA", sha1Text(fakeForge::standInOutput(slim)))},
       nullptr,
       true,
       {slim, extra, patched}},
      {"1.20.1 with a digest that is no digest",
       "1.20.1-47.4.10",
       {.edit = setData("MC_EXTRA_SHA", "'none'")},
       nullptr,
       true,
       {slim, patched}},
      {"1.20.1 with a value that names no coordinate",
       "1.20.1-47.4.10",
       {.edit = setData("MC_SLIM", "/data/client-slim.jar")},
       nullptr,
       true,
       {extra, patched}},
      {"1.21.1 with MC_OFF and MC_UNPACKED",
       "1.21.1-52.1.0",
       {},
       nullptr,
       true,
       {"net.minecraftforge:forge:1.21.1-52.1.0:client"}},
      {"1.21.11", "1.21.11-61.2.0", {}, nullptr, true, {"net.minecraftforge:forge:1.21.11-61.2.0:client"}},
      {"26.1.2", "26.1.2-64.1.0", {}, nullptr, true, {"net.minecraftforge:forge:26.1.2-64.1.0:client"}},
      {"26.2 with only BINPATCH, MC_UNPACKED and PATCHED",
       "26.2-65.1.0",
       {},
       nullptr,
       true,
       {"net.minecraftforge:forge:26.2-65.1.0:client"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.promos.is_null())
      forge.servePromotions();
    else
      forge.servePromotions(c.promos);
    auto served = forge.serveInstaller(c.build, c.options);
    // Everything before the first hyphen: 1.7.10-10.13.4.1614-1.7.10 gives 1.7.10.
    const auto game = c.build.substr(0, c.build.find('-'));
    const auto data = folder.path() / c.name;
    auto planned = planIn(data, forgeProfile(game));
    ASSERT_TRUE(planned) << planned.error().text;
    const auto forgeFolder = data / "game-cache" / "forge";
    // The version id sits in version.json for a modern installer and inside the install profile
    // for an older one.
    EXPECT_EQ(planned->runtimeVersion,
              (c.modern ? served.versionDocument["id"] : served.installProfile["versionInfo"]["id"])
                  .get<std::string>());
    if (!c.modern) {
      EXPECT_FALSE(planned->forge);
      // The install path is a Maven coordinate, which mavenArtifact turns into the jar's place
      // under the library store.
      const auto path = mavenArtifact(served.installProfile["install"]["path"].get<std::string>()).value();
      EXPECT_EQ(planned->classpath.front(), forgeFolder / "libraries" / pathFromUTF8(path));
      continue;
    }
    ASSERT_TRUE(planned->forge);
    const auto libraries = forgeFolder / c.build / "libraries";
    // Sets, so order is not checked here. Digests are compared in lower case, since an installer
    // may write them in either case.
    std::set<std::pair<std::string, std::string>> generated, expected;
    for (const auto& job : planned->forge->generated)
      generated.emplace(relativeText(job.destination, libraries), lowerASCII(job.file.SHA1));
    for (const auto& coordinate : c.generated)
      expected.emplace(mavenArtifact(coordinate).value(), sha1Text(fakeForge::standInOutput(coordinate)));
    EXPECT_EQ(generated, expected);
  }
}

// Exercises two separate limits: the size the archive records for an entry, and the number of
// bytes that really come out when it is read.
TEST(ForgeZipEntry, ChecksTheRecordedSizeFirstAndStopsReadingPastTheCap) {
  constexpr std::uint64_t cap = 64;
  struct entryCase {
    std::string name;
    std::string archive;
    std::string error;  // empty: the bytes are read
    errorKind kind = errorKind::other;
  };
  const auto zip = [](std::vector<zipEntry> entries) { return writeZip(entries).value(); };
  // The cap is inclusive: 64 bytes pass. A recorded 65 is refused though the data is just two
  // bytes. A recorded 2 with 65 bytes behind it gets past the first check and is stopped while
  // reading, with the tooLarge kind. A folder entry named "version.json/" does not count as the
  // file.
  const std::vector<entryCase> cases{
      {"exactly the cap", zip({{"version.json", std::string(cap, 'x')}}), ""},
      {"missing", zip({{"install_profile.json", "{}"}, {"version.json/", ""}}),
       "open version.json: file does not exist", errorKind::notFound},
      {"a recorded size over the cap", withRecordedSize(zip({{"version.json", "{}"}}), cap + 1),
       "Forge 파일 크기가 올바르지 않아요 (version.json)."},
      {"data past the cap behind a small recorded size",
       withRecordedSize(zip({{"version.json", std::string(cap + 1, ' ')}}), 2),
       "Forge 파일이 너무 커요 (version.json).", errorKind::tooLarge},
      {"a link",
       libzipArchive({{"version.json", "target"}},
                     [](zip_t* archive, zip_uint64_t index) {
                       // The upper 16 bits hold the Unix mode, and 0120777 marks a symbolic link.
                       // Its content is six bytes, well under the cap, so the refusal comes from
                       // the entry's type.
                       zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, 0120777u << 16);
                     }),
       "Forge 파일 크기가 올바르지 않아요 (version.json)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each archive has to open, so that a failure below can come from forgeZipEntry alone.
    auto archive = zipArchive::openBytes(c.archive);
    ASSERT_TRUE(archive) << archive.error().text;
    auto read = forgeZipEntry(*archive, "version.json", cap);
    if (c.error.empty()) {
      ASSERT_TRUE(read) << read.error().text;
      EXPECT_EQ(*read, std::string(cap, 'x'));
      continue;
    }
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text, c.error);
    EXPECT_TRUE(read.error().is(c.kind));
  }
}

TEST_F(ForgeLayer, AStoredChecksumIsUsedWithoutARequest) {
  auto served = forge.serveInstaller("1.20.1-47.4.10");
  const auto [host, path] = splitURL(served.url);
  const auto forgeFolder = cache() / "forge";
  const auto build = forgeFolder / "1.20.1-47.4.10";
  // Each call works on the same build folder, so every step below starts from the files and
  // request counts that the step before it left. Reordering the steps would change the expected
  // counts.
  const auto get = [&] { return getForgeInstaller(client, jobContext{}, forgeFolder, "1.20.1-47.4.10"); };

  auto first = get();
  ASSERT_TRUE(first) << first.error().text;
  EXPECT_EQ(first->installer, build / "forge-installer.jar");
  EXPECT_EQ(first->buildFolder, build);
  EXPECT_EQ(readFile(first->installer).value_or(""), served.archive);
  EXPECT_EQ(fake.calls(host, path + ".sha1"), 1);
  EXPECT_EQ(fake.calls(host, path), 1);

  // Intact: nothing is asked for.
  const auto before = fake.received().size();
  ASSERT_TRUE(get());
  EXPECT_EQ(fake.received().size(), before);

  // A damaged jar is fetched again under the stored digest.
  kestro::writeBytes(build / "forge-installer.jar", "damaged");
  // The checksum count stays at 1 while the jar count rises to 2: the stored digest both reveals
  // the damage and verifies the new copy.
  ASSERT_TRUE(get());
  EXPECT_EQ(fake.calls(host, path + ".sha1"), 1);
  EXPECT_EQ(fake.calls(host, path), 2);
  EXPECT_EQ(readFile(build / "forge-installer.jar").value_or(""), served.archive);

  // A stored value that is no digest is replaced by the published one.
  kestro::writeBytes(build / "installer-checksum.json", "\"not a digest\"\n");
  ASSERT_TRUE(get());
  EXPECT_EQ(fake.calls(host, path + ".sha1"), 2);
  std::string stored;
  ASSERT_TRUE(readJSON(build / "installer-checksum.json", stored));
  EXPECT_EQ(stored, served.sha1);

  // A published checksum that is no digest is refused.
  fs::remove(build / "installer-checksum.json");
  fake.serve(host, path + ".sha1", "<html>moved</html>");
  auto refused = get();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Forge 설치 파일 체크섬이 올바르지 않아요.");
  // The refused text must not be stored, or a later call would find it in place of a digest.
  EXPECT_FALSE(fs::exists(build / "installer-checksum.json"));
}

// Names and coordinates from an installer reach the file system only through the checks; an
// archive entry that climbs out is never written anywhere.
TEST_F(ForgeLayer, BadInstallersAreRefusedAndNothingIsWrittenOutsideTheCache) {
  serveGames({"1.8.9", "1.20.1"});
  forge.servePromotions();
  const std::string legacyBuild = "1.8.9-11.15.1.2318-1.8.9";
  const std::string modernBuild = "1.20.1-47.4.10";
  const std::string notMatching = "Forge의 Minecraft 버전 또는 실행 정보가 맞지 않아요.";
  const std::string legacyName = "이전 Forge 파일 이름을 읽을 수 없어요.";
  using editor = std::function<void(jsonValue&, jsonValue&)>;
  // Changes one field of the older profile's "install" object.
  const auto install = [](const std::string& key, const std::string& value) -> editor {
    return [key, value](jsonValue& profile, jsonValue&) { profile["install"][key] = value; };
  };
  // Adds an extra field to make a document large. 2u << 20 is 2,097,152 characters, and the rest
  // of the JSON takes the document past that size.
  const auto padded = [](const std::string& document, std::size_t size) -> editor {
    return [document, size](jsonValue& profile, jsonValue& version) {
      (document == "version.json" ? version : profile)["padding"] = std::string(size, 'p');
    };
  };
  // Real jar bytes, so that a refused entry fails because of its name and not because of its
  // content.
  const std::string outsideJar = madeUpJar("outside", false);
  struct badCase {
    std::string name;
    std::string build;
    forgeInstallerOptions options;
    std::string error;  // empty: plans
  };
  // The extra entries exist under the very names the profile gives, so a refusal cannot come from
  // a missing entry. A leading slash is tolerated: "/outside.jar" finds "outside.jar", and the jar
  // is then stored under its coordinate, not under that name. The two larger paddings bracket the
  // modern profile's cap: 3 MiB plans, 4 MiB plus the rest of the document does not.
  const std::vector<badCase> cases{
      {"legacy entry that climbs out",
       legacyBuild,
       {.edit = install("filePath", "../../outside.jar"),
        .extraEntries = {{"../../outside.jar", outsideJar}}},
       legacyName},
      {"legacy entry in a folder",
       legacyBuild,
       {.edit = install("filePath", "maven/outside.jar"),
        .extraEntries = {{"maven/outside.jar", outsideJar}}},
       legacyName},
      {"legacy entry that is no jar",
       legacyBuild,
       {.edit = install("filePath", "outside.zip"), .extraEntries = {{"outside.zip", outsideJar}}},
       legacyName},
      {"legacy entry with a leading slash",
       legacyBuild,
       {.edit = install("filePath", "/outside.jar"), .extraEntries = {{"outside.jar", outsideJar}}},
       ""},
      {"legacy coordinate that climbs out",
       legacyBuild,
       {.edit = install("path", "net.minecraftforge:forge:../../../outside")},
       "라이브러리 이름이 올바르지 않아요."},
      {"legacy layer of another game",
       legacyBuild,
       {.edit = [](jsonValue& profile, jsonValue&) { profile["versionInfo"]["inheritsFrom"] = "1.8.8"; }},
       notMatching},
      {"legacy install profile over its cap",
       legacyBuild,
       {.edit = padded("install_profile.json", 2u << 20)},
       "Forge 파일 크기가 올바르지 않아요 (install_profile.json)."},
      {"generated coordinate that climbs out",
       modernBuild,
       {.edit =
            [](jsonValue& profile, jsonValue&) {
              profile["data"]["PATCHED"]["client"] = "[net.minecraftforge:forge:../../outside:client]";
            }},
       "라이브러리 이름이 올바르지 않아요."},
      {"installer library that climbs out",
       modernBuild,
       {.edit =
            [](jsonValue& profile, jsonValue&) {
              // This path comes straight from the library's download entry and not from a
              // coordinate, so a different check refuses it, with a different message. From the
              // build's library folder it would lead to game-cache/outside.jar.
              profile["libraries"][0]["downloads"]["artifact"]["path"] = "../../../outside.jar";
            }},
       "공식 파일 목록에 지원하지 않는 경로가 있습니다."},
      {"layer of another game",
       modernBuild,
       {.edit = [](jsonValue&, jsonValue& version) { version["inheritsFrom"] = "1.20"; }},
       notMatching},
      {"layer id that climbs out",
       modernBuild,
       {.edit = [](jsonValue&, jsonValue& version) { version["id"] = "../1.20.1-forge"; }},
       notMatching},
      {"layer main class that is no class",
       modernBuild,
       {.edit = [](jsonValue&, jsonValue& version) { version["mainClass"] = "Main"; }},
       notMatching},
      {"version document over its cap",
       modernBuild,
       {.edit = padded("version.json", 2u << 20)},
       "Forge 파일 크기가 올바르지 않아요 (version.json)."},
      {"modern install profile over its cap",
       modernBuild,
       {.edit = padded("install_profile.json", 4u << 20)},
       "Forge 파일 크기가 올바르지 않아요 (install_profile.json)."},
      {"modern install profile under its larger cap",
       modernBuild,
       {.edit = padded("install_profile.json", 3u << 20)},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forge.serveInstaller(c.build, c.options);
    // Many cases reuse the same build name with a different installer, so a shared cache could
    // hand one case the installer of another. The extra "cases" level also keeps a path that
    // climbs just above its data folder inside the tree searched below.
    const auto data = folder.path() / "cases" / c.name;
    auto planned = planIn(data, forgeProfile(c.build.substr(0, c.build.find('-'))));
    if (c.error.empty()) {
      EXPECT_TRUE(planned) << planned.error().text;
    } else {
      ASSERT_FALSE(planned);
      EXPECT_EQ(planned.error().text, c.error);
    }
    // Searches the whole test folder, not just this case's cache, and runs for planned and refused
    // cases alike. Since earlier cases' files are still there, a stray file is reported again in
    // each later case.
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
      EXPECT_FALSE(utf8Path(entry.path().filename()).starts_with("outside")) << entry.path();
  }
}

}  // namespace
}  // namespace kestro
