/*
 * Drives planGame for vanilla, Fabric and client profiles against a fake of the HTTPS services and
 * checks the plan that comes back: download jobs, class path, natives, Java path, arguments and
 * asset copies. A test first serves the documents it needs, then calls plan, which stops at the
 * plan, or install, which also hands the plan's jobs to completeDownloads. Planning itself fetches
 * metadata, so the services have to be in place before the first plan. The shared cache lies in
 * game-cache under the fixture's own folder, which lets a second plan in the same test find what
 * the first one stored.
 */
#include "install/game_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>

#include "base/carried_files.h"
#include "base/known_folders.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "fakes/fake_game.h"
#include "fakes/https_fake.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// Works on the path text alone, so it also serves for planned files that are not on disk yet. The
// generic form uses forward slashes on Windows too, which lets one literal fit both systems.
std::vector<std::string> relativeTo(const fs::path& root, const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& path : paths) out.push_back(utf8Path(path.lexically_relative(root).generic_u8string()));
  return out;
}

// Keeps the order of the plan's jobs and would show a duplicate twice.
std::vector<std::string> destinations(const gamePlan& plan, const fs::path& root) {
  std::vector<fs::path> paths;
  for (const auto& job : plan.downloads) paths.push_back(job.destination);
  return relativeTo(root, paths);
}

// Compares whole strings. An EXPECT_FALSE on it therefore proves something just for the exact
// spelling given, version and suffix included.
bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// An absent item gives list.size(), not -1: looking for a missing name in a list of 3 gives 3.
// Callers check with ASSERT_LT against the size before they use the result as an index.
std::ptrdiff_t indexOf(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) - list.begin();
}

// The first field names the profile's folder under instances, the third picks the game version and
// the fourth what goes on top of it: nothing for "vanilla", a loader layer for "fabric", a loader
// layer and the performance set for "client".
const profile vanillaModern{"custom-a", "A", "1.21.11", "vanilla", 4};
const profile vanillaOld{"custom-b", "B", "1.8.9", "vanilla", 2};
const profile legacyFabric{"custom-c", "C", "1.8.9", "fabric", 2};
const profile fabricClient{"client", "Ulvo", "1.21.11", "client", 4};

class GamePlan : public ::testing::Test {
 protected:
  // The official services for 1.21.11 and 1.8.9 with their runtimes, Fabric for 1.21.11 and
  // Legacy Fabric for 1.8.9, and a performance set for 1.21.11 that the fake can serve.
  void serveWorld() {
    // The tests here register their versions before they call serveManifest; keep that order when
    // adding one.
    game.serveVersion(versionFixture("1.21.11"));
    // The 5 objects and the virtual flag reappear in the old vanilla test, which expects
    // virtualAssets and 5 entries in assetDirCopies.
    game.serveVersion(versionFixture("1.8.9"), fakeVersionOptions{.objects = 5, .isVirtual = true});
    game.serveManifest();
    game.serveRuntime("java-runtime-delta");
    game.serveRuntime("jre-legacy");
    game.serveFabric("1.21.11", false);
    game.serveFabric("1.8.9", true, legacyFabricLWJGL());
    // The returned URL, SHA-1 and size go into the set below, so what the plan expects of a file
    // agrees with the bytes the fake will send.
    auto ferrite = game.serveMadeUp("https://cdn.modrinth.com/data/uXXizFIs/versions/a/ferritecore.jar", 900);
    auto lithium = game.serveMadeUp("https://cdn.modrinth.com/data/gvQqBUqZ/versions/b/lithium.jar", 1200);
    jsonValue set = jsonValue::array();
    for (const auto& [id, file] : {std::pair{"ferritecore", ferrite}, std::pair{"lithium", lithium}})
      set.push_back({{"id", id},
                     {"name", id},
                     {"version", "1"},
                     {"url", file.url},
                     {"sha1", file.sha1},
                     {"sha512", ""},
                     {"size", file.size}});
    // Held by the fixture so that the override outlasts this function and is still there when the
    // test plans. Tests that skip serveWorld leave it empty.
    sets.emplace(std::map<std::string, std::string>{{"resources/performance/performance.json", set.dump()}});
  }

  // Plans for Windows unless told otherwise, whatever system runs the tests. That is why
  // windows-x64 and javaw.exe can be expected on a Linux machine as well.
  planningHost host(hostPlatform platform = windowsPlatform()) {
    return planningHost{client, dataPaths{folder.path(), folder.path() / ".minecraft"}, std::move(platform),
                        "10.0.19045"};
  }

  // Hands the result back unchecked, because several tests want the error and not the plan.
  result<gamePlan> plan(const profile& p, hostPlatform platform = windowsPlatform()) {
    return planGame(host(std::move(platform)), jobContext{}, p);
  }

  // Plans and downloads everything; fails the test on any error.
  gamePlan install(const profile& p) {
    // The function returns a value, so the ASSERT macros, which return nothing, cannot be used. A
    // failed plan is recorded with EXPECT and an empty plan is returned in its place.
    auto planned = plan(p);
    EXPECT_TRUE(planned) << (planned ? "" : planned.error().text);
    if (!planned) return {};
    auto downloaded = completeDownloads(client, jobContext{}, planned->downloads);
    EXPECT_TRUE(downloaded) << (downloaded ? "" : downloaded.error().text);
    // A failed download has been recorded by now, but the plan is still returned so that the
    // caller's own checks can add to the report.
    return *planned;
  }

  fs::path cache() const { return folder.path() / "game-cache"; }
  fs::path libraries() const { return cache() / "libraries"; }

  // The order of these members matters: they are built from top to bottom, and both game and
  // client take something from fake, which must exist before them and is destroyed after them.
  testFolder folder;
  httpsFake fake;
  fakeGame game{fake};
  httpClient client{fake.settings()};
  std::optional<carriedFilesOverride> sets;
};

TEST_F(GamePlan, InstallsEveryKindCompletelyAndFetchesNothingTheSecondTime) {
  serveWorld();
  for (const auto& p : {vanillaModern, vanillaOld, legacyFabric, fabricClient}) {
    SCOPED_TRACE(p.ID);
    // Planning writes nothing into the profile's own folder.
    ASSERT_TRUE(plan(p));
    // Has to be checked before install below: for the client profile the downloads do go into this
    // folder, under kestro-client-runtime.
    EXPECT_FALSE(fs::exists(folder.path() / "instances" / p.ID));
    auto planned = install(p);
    for (const auto& job : planned.downloads)
      EXPECT_TRUE(verifies(job.destination, job.file)) << job.destination;
    EXPECT_TRUE(std::is_sorted(planned.downloads.begin(), planned.downloads.end(),
                               [](const auto& a, const auto& b) { return a.destination < b.destination; }));
    // Relies on the sorting shown just above. In a sorted list equal destinations stand next to
    // each other, so finding no equal neighbours means that no file is planned twice.
    EXPECT_TRUE(std::adjacent_find(planned.downloads.begin(), planned.downloads.end(),
                                   [](const auto& a, const auto& b) {
                                     return a.destination == b.destination;
                                   }) == planned.downloads.end());
    ASSERT_FALSE(planned.classpath.empty());
    // The game's own jar closes the class path, after the libraries, with a loader layer or
    // without one.
    EXPECT_EQ(planned.classpath.back(), cache() / "versions" / p.Game / (p.Game + ".jar"));
    // The folders are platform, component and version. The fake runtimes give 21.0.7 for both
    // components, so a 1.8.9 profile is expected under jre-legacy/21.0.7.
    EXPECT_EQ(planned.java, cache() / "java" / "windows-x64" / planned.meta.JavaVersion.Component / "21.0.7" /
                                "bin" / "javaw.exe");
  }
  // Counts the requests of the first round. Whatever stands beyond this index in the log belongs
  // to the second round of installs.
  auto before = fake.received().size();
  for (const auto& p : {vanillaModern, vanillaOld, legacyFabric, fabricClient}) install(p);
  auto received = fake.received();
  // A repeated install may ask again for a checksum published beside a library. Game files,
  // metadata and runtimes have to come from the cache, or their request fails this check.
  for (auto request = received.begin() + before; request != received.end(); ++request)
    EXPECT_TRUE(request->path.ends_with(".sha1")) << request->host << request->path;
}

// Natives leave the game folder only where Java would hand their path to the system through an
// ANSI code page that may not spell it: on Windows, for a game folder whose path is not ASCII.
TEST_F(GamePlan, NativesLeaveTheGameFolderOnlyForAWindowsPathThatIsNotASCII) {
  serveWorld();
  const fs::path inFolder = folder.path() / "instances" / "custom-a" / ".kestro-natives";
  // The Linux plan stays in the game folder although the path of that folder holds Hangul, so the
  // path alone does not move the natives.
  auto onLinux = plan(vanillaModern, linuxPlatform());
  // What follows << is evaluated just when the check fails, so error() is not reached for a plan
  // that succeeded.
  ASSERT_TRUE(onLinux) << onLinux.error().text;
  EXPECT_EQ(onLinux->nativeDir, inFolder);
  // This asks the system the test really runs on, while planIn below plans for a faked Windows.
  // Both answers are possible, hence the two branches.
  const auto shared = asciiOnlySharedFolder();
  // Builds its own host because plan() is tied to the fixture's folder, and this test needs other
  // data folders. A failed plan gives an empty path, which matches none of the expected ones.
  auto planIn = [&](const fs::path& root) {
    auto planned =
        planGame(planningHost{client, dataPaths{root, root / ".minecraft"}, windowsPlatform(), "10.0.19045"},
                 jobContext{}, vanillaModern);
    EXPECT_TRUE(planned) << planned.error().text;
    return planned ? planned->nativeDir : fs::path();
  };
  if (shared.empty()) {
    // No ASCII-only folder to go to (every system but Windows): they stay where they are.
    EXPECT_EQ(planIn(folder.path()), inFolder);
    return;
  }
  // Two users' data folders, both under Hangul names, get a folder each.
  testFolder another;
  const fs::path mine = planIn(folder.path());
  // The path is natives, then a folder for the data directory, then the profile. Two steps up
  // reach the common root, and one step up gives the part that has to differ between the two
  // users.
  EXPECT_EQ(mine.parent_path().parent_path(), shared / "KestroLauncher" / "natives");
  EXPECT_NE(planIn(another.path()).parent_path(), mine.parent_path());
  // An ASCII data folder keeps them in the game folder.
  const fs::path ascii =
      fs::temp_directory_path() /
      ("kestro-ascii-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  // The clock count in the name keeps this folder apart from those of other runs.
  EXPECT_EQ(planIn(ascii), ascii / "instances" / "custom-a" / ".kestro-natives");
  // With an error code remove_all does not throw, so a failed removal leaves a folder behind but
  // does not fail the test.
  std::error_code ignored;
  fs::remove_all(ascii, ignored);
}

TEST_F(GamePlan, ModernVanillaProfile) {
  serveWorld();
  auto planned = install(vanillaModern);
  EXPECT_EQ(planned.runtimeVersion, "");
  EXPECT_EQ(planned.meta.MainClass, "net.minecraft.client.main.Main");
  // The test folder's path holds Hangul: where the system has an ASCII-only shared folder (Windows'
  // ProgramData), the natives go there, one folder per data directory and profile.
  if (const auto shared = asciiOnlySharedFolder(); shared.empty()) {
    EXPECT_EQ(planned.nativeDir, folder.path() / "instances" / "custom-a" / ".kestro-natives");
  } else {
    EXPECT_EQ(planned.nativeDir.parent_path().parent_path(), shared / "KestroLauncher" / "natives");
    EXPECT_EQ(planned.nativeDir.filename(), "custom-a");
  }
  EXPECT_EQ(planned.librariesDir, libraries());
  EXPECT_FALSE(planned.virtualAssets);
  EXPECT_TRUE(planned.assetDirCopies.empty());
  // The file is named after the id in the version's logging section, the same field that
  // LoggingWithAnUnsafeIdIsLeftOut changes.
  EXPECT_EQ(planned.loggingPath, cache() / "assets" / "log_configs" / "client-1.21.2.xml");

  auto classpath = relativeTo(libraries(), planned.classpath);
  // Windows libraries only: the jar of a platform's natives is named by its rules.
  EXPECT_TRUE(contains(classpath, "org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3-natives-windows.jar"));
  EXPECT_FALSE(contains(classpath, "org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3-natives-linux.jar"));
  EXPECT_FALSE(contains(classpath, "ca/weblite/java-objc-bridge/1.1/java-objc-bridge-1.1.jar"));
  // This version has its natives as class path jars, as checked above, so the separate list stays
  // empty. The 1.8.9 profile is the one that fills it.
  EXPECT_TRUE(planned.natives.empty());

  // Six asset names, five contents: the same object is fetched once; an upper-case hash in the
  // index is stored and fetched under its lower-case name.
  std::size_t objects = 0;
  // Objects lie one folder below assets/objects, so two steps up from the file must give that
  // folder. The count then leaves out libraries, runtime files and the index.
  for (const auto& job : planned.downloads)
    if (job.destinationPath().parent_path().parent_path() == cache() / "assets" / "objects") {
      ++objects;
      EXPECT_EQ(job.file.SHA1, lowerASCII(job.file.SHA1));
      // The first two digits of the hash form a folder of their own: a hash starting with ab12 is
      // fetched from ab/ab12 and so on.
      EXPECT_EQ(job.file.URL, "https://resources.download.minecraft.net/" + job.file.SHA1.substr(0, 2) + "/" +
                                  job.file.SHA1);
    }
  EXPECT_EQ(objects, 5u);

  ASSERT_EQ(planned.runtimeLinks.size(), 1u);
  auto runtime = cache() / "java" / "windows-x64" / "java-runtime-delta" / "21.0.7";
  EXPECT_EQ(planned.runtimeLinks[0].path, runtime / "bin" / "libjli.so");
  // The target is relative to the link's own folder: from bin, ../lib/libjli.so leads to
  // lib/libjli.so inside the same runtime.
  EXPECT_EQ(planned.runtimeLinks[0].target, "../lib/libjli.so");
  // The right bytes are not enough to start Java: the file also needs the owner's execute
  // permission after the download.
  KESTRO_EXPECT_MODE(runtime / "bin" / "javaw.exe", fs::perms::owner_all);
}

TEST_F(GamePlan, OldVanillaProfileWithNativesAndVirtualAssets) {
  serveWorld();
  auto planned = install(vanillaOld);
  // The single-line arguments became a list, with the JVM arguments such versions need.
  ASSERT_FALSE(planned.argumentsList.Game.empty());
  EXPECT_EQ(planned.argumentsList.Game.front(), "--username");
  // A plan keeps placeholders such as ${classpath} unexpanded. The Legacy Fabric test finds the
  // layer's argument in this last position instead.
  EXPECT_EQ(planned.argumentsList.JVM.back(), "${classpath}");
  // The twitch names end in -64 for the 64-bit Windows host, while the first two carry no word
  // size. The whole list is compared, so an extra entry or another order fails too.
  EXPECT_EQ(
      relativeTo(libraries(), planned.natives),
      (std::vector<std::string>{
          "org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/"
          "lwjgl-platform-2.9.4-nightly-20150209-natives-windows.jar",
          "net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5-natives-windows.jar",
          "tv/twitch/twitch-platform/6.5/twitch-platform-6.5-natives-windows-64.jar",
          "tv/twitch/twitch-external-platform/4.5/twitch-external-platform-4.5-natives-windows-64.jar"}));
  auto classpath = relativeTo(libraries(), planned.classpath);
  // Only-native libraries add nothing to the class path; osx-only libraries are left out.
  EXPECT_FALSE(contains(classpath, "net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5.jar"));
  EXPECT_FALSE(
      contains(classpath, "org/lwjgl/lwjgl/lwjgl/2.9.2-nightly-20140822/lwjgl-2.9.2-nightly-20140822.jar"));
  EXPECT_EQ(classpath.front(), "com/mojang/netty/1.8.8/netty-1.8.8.jar");

  EXPECT_TRUE(planned.virtualAssets);
  ASSERT_EQ(planned.assetDirCopies.size(), 5u);
  for (const auto& copy : planned.assetDirCopies) {
    EXPECT_EQ(copy.destination.parent_path(),
              cache() / "assets" / "virtual" / "1.8" / "minecraft" / "sounds");
    // The sources are downloaded objects and so exist once install has run. Whether the copies
    // have been made is not checked here.
    EXPECT_TRUE(fs::exists(copy.source));
  }
  EXPECT_EQ(planned.java.parent_path().parent_path(),
            cache() / "java" / "windows-x64" / "jre-legacy" / "21.0.7");
}

TEST_F(GamePlan, LegacyFabricLayerReplacesLibrariesInPlace) {
  serveWorld();
  auto planned = install(legacyFabric);
  // The runtime version is the id of the loader layer, which names both the loader's version and
  // the game's.
  EXPECT_EQ(planned.runtimeVersion, "fabric-loader-0.16.10-1.8.9");
  EXPECT_EQ(planned.meta.MainClass, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  // For 1.8.9 the loader list comes from Legacy Fabric's host; the regular Fabric host must not be
  // asked for it at all.
  EXPECT_EQ(fake.calls("meta.legacyfabric.net", "/v2/versions/loader/1.8.9"), 1);
  EXPECT_EQ(fake.calls("meta.fabricmc.net", "/v2/versions/loader/1.8.9"), 0);

  auto classpath = relativeTo(libraries(), planned.classpath);
  // The same game without a layer gives the list to compare with. An index found in it can be used
  // in the layered list, because a replacement must not shift what stands before it.
  auto official = relativeTo(libraries(), install(vanillaOld).classpath);
  // The layer's LWJGL takes the official LWJGL's place; the layer's own libraries follow the
  // official ones.
  auto position =
      indexOf(official, "org/lwjgl/lwjgl/lwjgl/2.9.4-nightly-20150209/lwjgl-2.9.4-nightly-20150209.jar");
  ASSERT_LT(position, static_cast<std::ptrdiff_t>(official.size()));
  EXPECT_EQ(classpath[position], "org/lwjgl/lwjgl/lwjgl/2.9.4+legacyfabric.8/lwjgl-2.9.4+legacyfabric.8.jar");
  // The game's jar is last, so the entry before it is the last library. In a list of 10 that is
  // index 8, and it has to come from the layer.
  EXPECT_EQ(classpath[classpath.size() - 2], "net/fabricmc/fabric-loader/0.16.10/fabric-loader-0.16.10.jar");
  // lwjgl-platform: its native jar only, from the repository host, with its published checksum.
  EXPECT_FALSE(contains(
      classpath,
      "org/lwjgl/lwjgl/lwjgl-platform/2.9.4+legacyfabric.8/lwjgl-platform-2.9.4+legacyfabric.8.jar"));
  auto natives = relativeTo(libraries(), planned.natives);
  EXPECT_EQ(natives.front(),
            "org/lwjgl/lwjgl/lwjgl-platform/2.9.4+legacyfabric.8/"
            "lwjgl-platform-2.9.4+legacyfabric.8-natives-windows.jar");
  // The checksum is asked for at the jar's own address plus .sha1. Requests of this kind are the
  // ones the repeated install is allowed to make.
  EXPECT_EQ(fake.calls("repo.legacyfabric.net",
                       "/legacyfabric/org/lwjgl/lwjgl/lwjgl-platform/2.9.4+legacyfabric.8/"
                       "lwjgl-platform-2.9.4+legacyfabric.8-natives-windows.jar.sha1"),
            1);
  // The official game arguments stay; the layer's JVM argument is appended.
  EXPECT_EQ(planned.argumentsList.Game.front(), "--username");
  // The spaces after the equals sign and at the end belong to the argument. It has to stay one
  // list element, neither split nor trimmed.
  EXPECT_EQ(planned.argumentsList.JVM.back(), "-DFabricMcEmu= net.minecraft.client.main.Main ");
}

TEST_F(GamePlan, FabricClientProfilePlansItsPerformanceSet) {
  serveWorld();
  auto planned = install(fabricClient);
  EXPECT_EQ(planned.runtimeVersion, "fabric-loader-0.16.10-1.21.11");
  auto runtime = folder.path() / "instances" / "client" / "kestro-client-runtime";
  auto planned_ = destinations(planned, folder.path());
  EXPECT_TRUE(contains(planned_, "instances/client/kestro-client-runtime/ferritecore.jar"));
  EXPECT_TRUE(contains(planned_, "instances/client/kestro-client-runtime/lithium.jar"));
  EXPECT_TRUE(fs::exists(runtime / "lithium.jar"));
  // A stray JAR in the runtime folder stops planning.
  std::ofstream(runtime / "extra.JAR") << "x";
  // The capital extension shows that letter case does not hide a stray JAR. The set's own jars,
  // already in the folder from the install, do not stop planning; the repeated install of this
  // profile shows that.
  auto refused = plan(fabricClient);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text,
            "Ulvo 클라이언트 내부 실행 폴더에 지원하지 않는 파일이 있어요 (extra.JAR).");
}

TEST_F(GamePlan, LinuxHostPlansTheLinuxGame) {
  serveWorld();
  auto planned = plan(vanillaOld, linuxPlatform());
  ASSERT_TRUE(planned) << planned.error().text;
  // The two twitch libraries of the Windows list are missing here, as they bring no natives for
  // Linux.
  EXPECT_EQ(relativeTo(libraries(), planned->natives),
            (std::vector<std::string>{
                "org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/"
                "lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar",
                "net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5-natives-linux.jar"}));
  // Platform folder and executable both change with the host: linux and java here, windows-x64 and
  // javaw.exe in the other tests.
  EXPECT_EQ(planned->java, cache() / "java" / "linux" / "jre-legacy" / "21.0.7" / "bin" / "java");
  auto modern = plan(vanillaModern, linuxPlatform());
  ASSERT_TRUE(modern) << modern.error().text;
  auto classpath = relativeTo(libraries(), modern->classpath);
  EXPECT_TRUE(contains(classpath, "org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3-natives-linux.jar"));
  EXPECT_FALSE(contains(classpath, "org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3-natives-windows.jar"));
}

// A document that changes one thing of a served version, and the message planning gives.
TEST_F(GamePlan, RefusesBadVersionDocuments) {
  struct refusal {
    // These two are what the manifest says about the version. The document itself may disagree
    // with them after the change.
    std::string game, type;
    std::function<void(jsonValue&)> change;
    std::string message;
  };
  const std::string invalid = "Minecraft 실행 메타데이터가 올바르지 않아요.";
  const std::string missing = "공식 게임 파일 목록에 필수 항목이 없습니다.";
  // The first case fails on the manifest's type alone, since its change sets the id the document
  // already has. The second leaves the manifest at 9.9 and makes the document say 9.8. An empty
  // message means that just the start of the error is compared.
  const std::vector<refusal> cases = {
      {"9.9-pre1", "snapshot", [](jsonValue& d) { d["id"] = "9.9-pre1"; },
       "선택한 Minecraft 정식 버전을 찾지 못했어요."},
      {"9.9", "release", [](jsonValue& d) { d["id"] = "9.8"; }, invalid},
      {"9.9", "release", [](jsonValue& d) { d["mainClass"] = "Main"; }, invalid},
      {"9.9", "release", [](jsonValue& d) { d["mainClass"] = "net.minecraft/Main"; }, invalid},
      {"9.9", "release", [](jsonValue& d) { d["assetIndex"]["id"] = "../29"; }, missing},
      {"9.9", "release", [](jsonValue& d) { d["javaVersion"].erase("component"); }, missing},
      {"9.9", "release",
       [](jsonValue& d) {
         // The name has two parts where group, artifact and version are needed, so no path can be
         // formed from it.
         d["libraries"][0] = {{"name", "com.example:broken"}, {"url", "https://libraries.minecraft.net/"}};
       },
       "com.example:broken: 라이브러리 이름을 읽을 수 없어요 (com.example:broken)."},
      {"9.9", "release",
       [](jsonValue& d) { d["libraries"][0]["downloads"]["artifact"]["path"] = "../../../outside.jar"; }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Most cases use the same version 9.9, so a shared folder or service could answer one case
    // with the document of another.
    testFolder data;
    httpsFake service;
    fakeGame served{service};
    served.serveRuntime("java-runtime-delta");
    auto document = versionFixture("1.21.11");
    // Set before the change is applied, so that a case can overwrite it with an id that does not
    // match.
    document["id"] = c.game;
    c.change(document);
    served.serveDocument(c.game, c.type, document);
    served.serveManifest();
    httpClient serviceClient(service.settings());
    auto refused =
        planGame(planningHost{serviceClient, dataPaths{data.path(), data.path()}, windowsPlatform(), ""},
                 jobContext{}, profile{"custom-x", "X", c.game, "vanilla", 2});
    ASSERT_FALSE(refused);
    if (!c.message.empty())
      EXPECT_EQ(refused.error().text, c.message);
    else
      EXPECT_TRUE(
          refused.error().text.starts_with(document["libraries"][0]["name"].get<std::string>() + ": "))
          << refused.error().text;
  }
}

TEST_F(GamePlan, LayerArgumentsAndLibraryKeys) {
  // A layer made by hand: a newer version of a base library (same group and artifact), a library
  // with a classifier that only replaces the base library with that classifier, and the old
  // single-line game arguments.
  auto document = versionFixture("1.21.11");
  game.serveVersion(document);
  game.serveManifest();
  game.serveRuntime("java-runtime-delta");
  // Both files are served under their real repository addresses, and the digests returned here go
  // into the layer, so the two describe the same bytes.
  auto glfwNew =
      game.serveMadeUp("https://maven.fabricmc.net/org/lwjgl/lwjgl-glfw/3.3.4/lwjgl-glfw-3.3.4.jar");
  auto glfwNatives = game.serveMadeUp(
      "https://maven.fabricmc.net/org/lwjgl/lwjgl-glfw/3.3.4/lwjgl-glfw-3.3.4-natives-windows.jar");
  jsonValue layer{{"id", "layer-1"},
                  {"inheritsFrom", "1.21.11"},
                  {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
                  {"minecraftArguments", "--username ${auth_player_name} --tweak \"x y\""},
                  {"arguments", {{"jvm", {"-Dlayer=1"}}}},
                  {"libraries",
                   {{{"name", "org.lwjgl:lwjgl-glfw:3.3.4"},
                     {"url", "https://maven.fabricmc.net/"},
                     {"sha1", glfwNew.sha1},
                     {"size", glfwNew.size}},
                    {{"name", "org.lwjgl:lwjgl-glfw:3.3.4:natives-windows"},
                     {"url", "https://maven.fabricmc.net/"},
                     {"sha1", glfwNatives.sha1}}}}};
  // Planning learns the loader version from this list and then asks for that version's profile, so
  // the "1" here must match the one in the address below.
  game.serve("https://meta.fabricmc.net/v2/versions/loader/1.21.11",
             jsonValue::array({{{"loader", {{"version", "1"}, {"stable", true}}}}}).dump());
  game.serve("https://meta.fabricmc.net/v2/versions/loader/1.21.11/1/profile/json", layer.dump());

  auto vanilla = plan(vanillaModern);
  auto layered = plan(profile{"custom-f", "F", "1.21.11", "fabric", 4});
  ASSERT_TRUE(vanilla) << vanilla.error().text;
  ASSERT_TRUE(layered) << layered.error().text;
  auto base = relativeTo(libraries(), vanilla->classpath);
  auto merged = relativeTo(libraries(), layered->classpath);
  // Equal sizes mean that both layer libraries took the place of a base library and neither was
  // added as a new entry.
  ASSERT_EQ(base.size(), merged.size());
  auto plain = indexOf(base, "org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3.jar");
  auto natives = indexOf(base, "org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3-natives-windows.jar");
  // Guards the indexing below: a library that was not found would give base.size(), one past the
  // end.
  ASSERT_LT(plain, static_cast<std::ptrdiff_t>(base.size()));
  ASSERT_LT(natives, static_cast<std::ptrdiff_t>(base.size()));
  EXPECT_EQ(merged[plain], "org/lwjgl/lwjgl-glfw/3.3.4/lwjgl-glfw-3.3.4.jar");
  EXPECT_EQ(merged[natives], "org/lwjgl/lwjgl-glfw/3.3.4/lwjgl-glfw-3.3.4-natives-windows.jar");
  // Everything else is where it was.
  for (std::size_t i = 0; i < base.size(); ++i)
    if (static_cast<std::ptrdiff_t>(i) != plain && static_cast<std::ptrdiff_t>(i) != natives)
      EXPECT_EQ(merged[i], base[i]);

  // The quotes hold "x y" together as one argument and are dropped. The layer's line replaces the
  // official game arguments, whereas a layer without one, as in the Legacy Fabric test, leaves
  // them.
  EXPECT_EQ(layered->argumentsList.Game,
            (std::vector<jsonValue>{"--username", "${auth_player_name}", "--tweak", "x y"}));
  // JVM arguments work the other way: the base list stays whole and the layer's single argument is
  // added at its end.
  EXPECT_EQ(layered->argumentsList.JVM.size(), vanilla->argumentsList.JVM.size() + 1);
  EXPECT_EQ(layered->argumentsList.JVM.back(), "-Dlayer=1");
}

TEST_F(GamePlan, LoggingWithAnUnsafeIdIsLeftOut) {
  auto document = versionFixture("1.21.11");
  // This id would lead out of the log_configs folder. Planning goes on without the logging file,
  // whereas a similar id for the asset index is refused.
  document["logging"]["client"]["file"]["id"] = "../client.xml";
  game.serveVersion(document);
  game.serveManifest();
  game.serveRuntime("java-runtime-delta");
  auto planned = plan(vanillaModern);
  ASSERT_TRUE(planned) << planned.error().text;
  EXPECT_TRUE(planned->loggingPath.empty());
  for (const auto& job : planned->downloads) EXPECT_FALSE(utf8Path(job.destination).contains("log_configs"));
}

TEST_F(GamePlan, AManifestThatCannotBeFetchedIsTheDownloadError) {
  // Nothing has been served in this test, so the very first request, for the manifest, is answered
  // with 404.
  auto refused = plan(vanillaModern);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text.contains("404")) << refused.error().text;
  // A failed answer must not be left in the cache, where a later plan could take it for the
  // manifest.
  EXPECT_FALSE(fs::exists(cache() / "versions.json"));
}

}  // namespace
}  // namespace kestro
