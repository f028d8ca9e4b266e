#include "play/game_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <thread>

#include "account/account_store.h"
#include "account/game_credentials.h"
#include "base/carried_files.h"
#include "base/digest.h"
#include "base/utf8_path.h"
#include "base/zip_archive.h"
#include "content/launcher_settings.h"
#include "content/named_binary_tags.h"
#include "fakes/fake_forge.h"
#include "fakes/fake_game.h"
#include "fakes/fake_microsoft.h"
#include "fakes/https_fake.h"
#include "install/game_plan.h"
#include "nbt_bytes.h"
#include "play/launch_arguments.h"
#include "play/play_records.h"
#include "test_folder.h"
#include "test_launcher.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A Fabric mod JAR that verification accepts for the given id.
std::string modJar(const std::string& id) {
  std::vector<zipEntry> entries{
      {"fabric.mod.json", jsonValue{{"schemaVersion", 1}, {"id", id}, {"version", "1.0"}}.dump()}};
  return writeZip(entries).value();
}

// What the stand-in game recorded about its start, line by line ("jvm=…", "arg=…", …).
struct startRecord {
  // Kept in file order. A prefix such as "arg=" occurs once per argument, so this order is the
  // order of the game's arguments, which the checks on neighbouring and last arguments depend on.
  std::vector<std::string> lines;

  // Gives the rest of each line that starts with the prefix: for the lines "arg=--demo" and
  // "pid=7", all("arg=") is {"--demo"}. The "=" belongs in the prefix, or it would stay at the
  // front of the value.
  std::vector<std::string> all(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& line : lines)
      if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
    return out;
  }
  // Takes the first match. A line that is not there and a line with an empty value both give "",
  // so a test that needs the line checks for emptiness first.
  std::string one(std::string_view prefix) const {
    auto found = all(prefix);
    return found.empty() ? "" : found.front();
  }
};

// Googletest builds a new fixture for each test, so the data folder, the fakes, the launcher and
// its account start afresh every time.
class GameJob : public ::testing::Test {
 protected:
  // Serves what most tests share: 1.21.11 and 1.8.9 with their runtimes, Fabric for both, and a
  // performance set. A failed ASSERT in here makes googletest skip the test body, so no test runs
  // on a half-built fixture.
  void SetUp() override {
    test.owner.platform = currentPlatform();
    test.owner.minecraft = data.minecraft();
    const std::string standIn = fileContent(KESTRO_STANDIN_GAME);
    ASSERT_FALSE(standIn.empty());
    const std::string java = testJavaProgram();
    game.serveVersion(versionFixture("1.21.11"), fakeVersionOptions{.clientJar = standIn});
    // isVirtual gives this version the virtual asset folder that
    // PlaysLegacyFabricWithNativesAndVirtualAssets looks for behind --assetsDir.
    game.serveVersion(versionFixture("1.8.9"),
                      fakeVersionOptions{.objects = 4, .isVirtual = true, .clientJar = standIn});
    // Comes after the versions. Tests that serve further versions call it again after theirs; keep
    // that order when adding one.
    game.serveManifest();
    game.serveRuntime("java-runtime-delta", {runtimeKey}, java);
    game.serveRuntime("jre-legacy", {runtimeKey}, java);
    game.serveFabric("1.21.11", false);
    game.serveFabric("1.8.9", true, legacyFabricLWJGL());
    // The 1.21.11 performance set of this launcher: two mods the fake serves.
    jsonValue set = jsonValue::array();
    for (const std::string id : {"lithium", "ferritecore"}) {
      auto jar = modJar(id);
      // The address, SHA-1 and size in the set come from the served file, and the SHA-512 is taken
      // from the same bytes, so the set and the download agree. A changed JAR needs all of them
      // taken anew.
      auto served =
          game.serve("https://cdn.modrinth.com/data/AAAAAAAA/versions/BBBBBBBB/" + id + ".jar", jar);
      set.push_back({{"id", id},
                     {"name", id + " mod"},
                     {"version", "1"},
                     {"url", served.url},
                     {"sha1", served.sha1},
                     {"sha512", digestHex(digestAlgorithm::sha512, jar)},
                     {"size", served.size}});
    }
    // The set can be written only once the mods are served and their digests known, which is why
    // the override is an optional filled here. It then stays in force until the fixture goes.
    sets.emplace(std::map<std::string, std::string>{{"resources/performance/performance.json", set.dump()}});
  }

  // Forge for 1.20.1 (a modern installer around the stand-in installer) and 1.8.9 (a legacy
  // installer under its long name, with the old files-host addresses), on the stand-in game.
  void serveForge() {
    // Only the Forge tests call this, and they must do so before their first start. It adds 1.20.1
    // and its runtime; plain 1.8.9 and the runtime for it are already served by SetUp.
    const std::string standIn = fileContent(KESTRO_STANDIN_GAME);
    const std::string java = testJavaProgram();
    game.serveVersion(versionFixture("1.20.1"), fakeVersionOptions{.objects = 3, .clientJar = standIn});
    game.serveManifest();
    game.serveRuntime("java-runtime-gamma", {runtimeKey}, java);
    forge.servePromotions();
    forge.serveInstaller("1.20.1-47.4.10");
    forge.serveInstaller(
        "1.8.9-11.15.1.2318-1.8.9",
        forgeInstallerOptions{.installProfile = "install_profile.before-2021-reimport.json"});
  }

  // Takes the full Forge version with the Minecraft version in front, such as "1.20.1-47.4.10".
  // The installer's log, record and completion file are looked for in this folder, while the
  // game's own record lies in gameDir.
  fs::path forgeBuild(const std::string& version) const {
    return data.path() / "game-cache" / "forge" / version;
  }

  // Saves a server bound to the vanilla profile and returns its id.
  jsonValue saveServer() {
    // The address carries an explicit port so that tests can see it arrive whole as
    // "mc.example.com:25570" for quick play, or split into "mc.example.com" and "25570" for the
    // versions before it.
    auto saved = post(
        R"({"action":"server-save","id":"vanilla","name":"우리 서버","address":"mc.example.com:25570"})");
    EXPECT_EQ(saved.status, 200) << saved.body;
    auto list = parseJSON(fileContent(data.path() / "servers.json")).value();
    // Accepts servers.json as a bare list or as an object with a "servers" list. It takes the
    // first entry, so the id is the new server's only while no other server has been saved.
    return list.is_array() ? list[0]["id"] : list["servers"][0]["id"];
  }

  // Must come before a play start that is meant to reach the game; tests of a refusal for want of
  // an account leave it out.
  void signIn() { signInOn(test); }

  // Puts Steve straight into the launcher's memory without any exchange with the sign-in services.
  // The account's mutex is held for the assignment because the launcher's own threads share that
  // state.
  void signInOn(testLauncher& on) {
    std::lock_guard lock(on.owner.account.mu);
    // The expiry lies an hour ahead, so the access token is still valid when a job starts and the
    // tests can expect exactly this token in the game's arguments.
    on.owner.account.current = gameAccount{"00000000-0000-0000-0000-000000000000",
                                           "0123456789abcdef0123456789abcdef",
                                           "2535400000000000",
                                           "Steve",
                                           "minecraft-access-token",
                                           "refresh-token",
                                           std::chrono::system_clock::now() + 1h};
  }

  serverResponse post(const std::string& body) { return postTo(test, body); }

  // Takes the launcher as an argument for the test in which a second launcher works on the same
  // data folder.
  serverResponse postTo(testLauncher& to, const std::string& body) { return to.postAction(body); }

  // Starts an action that begins the job, and fails the test unless the job was started.
  void start(const std::string& body) {
    // The reply says only that the job has begun, so a wait has to follow. A failed ASSERT returns
    // from this helper alone: the failure is recorded, yet the calling test goes on to its next
    // line.
    auto reply = post(body);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body, "{\"message\":\"게임 준비를 시작했어요.\"}\n");
  }

  // Polls until the launcher is no longer busy, for at most 90 seconds, and returns the view the
  // job left. After a timeout the EXPECT records the failure, and the returned view is that of a
  // job still going on.
  gameProgress waitForEnd() {
    auto deadline = std::chrono::steady_clock::now() + 90s;
    while (test.owner.game.busy() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(test.owner.game.busy()) << "the job did not end";
    return test.owner.game.view();
  }

  // Looks every 5 ms, so a phase that passes faster can be missed. Tests therefore hold the phase
  // open, with standin-hold.txt or a stalled download. A job that ends in another phase is noticed
  // only after the full 90 seconds, and the failure then prints the phase that was found.
  void waitForPhase(std::string_view phase) {
    auto deadline = std::chrono::steady_clock::now() + 90s;
    while (test.owner.game.view().Phase != phase && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    ASSERT_EQ(test.owner.game.view().Phase, phase);
  }

  fs::path gameDir(const std::string& id) const { return data.path() / "instances" / id; }

  // Reads the file afresh on each call and cannot tell one run's record from another's. A test
  // that looks while the game runs first waits for the file, and one that plays the same profile
  // repeatedly removes it where an old record would mislead.
  startRecord record(const std::string& id) const {
    startRecord out;
    std::istringstream lines(fileContent(gameDir(id) / "standin-record.txt"));
    for (std::string line; std::getline(lines, line);) out.lines.push_back(line);
    return out;
  }

  // Replaces a file that is already there. Only the game folder itself is created, so a file in a
  // subfolder needs that subfolder made first, as the test with "mods/alpha.jar" does.
  void prepare(const std::string& id, const std::string& file, const std::string& content) {
    fs::create_directories(gameDir(id));
    std::ofstream(gameDir(id) / file, std::ios::binary) << content;
  }

  // A path as the client options hold it: with "/" on Windows too, which Java reads there and
  // the official launcher's argument field never takes for an escape.
  std::string optionPath(const fs::path& path) const {
    // On Windows C:\a\b becomes C:/a/b. Elsewhere the text stays untouched, since a backslash is
    // an ordinary character in a file name there.
    std::string text = utf8Path(path);
    if (platform.osName == "windows") std::ranges::replace(text, '\\', '/');
    return text;
  }
  // A relative path written with "/" as the class path holds it: with the system's separator.
  std::string classPathEntry(std::string relative) const {
    // "../../game-cache" becomes "..\..\game-cache" on Windows and stays as it is on other
    // systems.
    if (platform.osName == "windows") std::ranges::replace(relative, '/', '\\');
    return relative;
  }

  // The system the tests run on plays the game: its runtime, class path separator and natives.
  const hostPlatform platform = currentPlatform();
  // Initialised from platform, so it has to be declared below it; outsideNatives depends on the
  // same order.
  const std::string runtimeKey = platform.javaRuntimeKey;
  // Windows lays the natives of a game folder whose path is not ASCII, as this test's is, out
  // of that folder, only for the job (PlaysLegacyFabricWithNativesAndVirtualAssets).
  const bool outsideNatives = platform.osName == "windows";
  // Where a Windows player's launcher keeps its data: inside a user profile whose name holds
  // Hangul and a space, under AppData\Roaming beside the official game folder, so that every
  // path the game is given and every file it writes goes through such a name.
  struct userProfileFolder {
    // Has to stay above roaming, whose initialiser asks drive for its path.
    testFolder drive;
    fs::path roaming = drive.path() / "Users" / pathFromUTF8("김 철수") / "AppData" / "Roaming";
    fs::path path() const { return roaming / "KestroLauncher"; }
    fs::path minecraft() const { return roaming / ".minecraft"; }
  };
  // The order from here on matters, because members are built from top to bottom: the two game
  // fakes are given objects above them, and the launcher takes the folder's path and the fake's
  // settings. Destruction runs the other way, so the override ends first, then the launcher, and
  // the fakes and the folder outlast both.
  userProfileFolder data;
  httpsFake fake;
  fakeGame game{fake};
  fakeForge forge{game};
  testLauncher test{data.path(), fake.settings()};
  std::optional<carriedFilesOverride> sets;
};

// signIn is left out on purpose: the install has to run to its end with no account.
TEST_F(GameJob, InstallNeedsNoAccountAndWritesTheReceipt) {
  start(R"({"action":"install","id":"vanilla"})");
  auto end = waitForEnd();
  // Every file counted, and its declared bytes with it.
  EXPECT_EQ(end, (gameProgress{"vanilla", "ready", "설치를 완료했어요.", end.Total, end.Total, end.BytesTotal,
                               end.BytesTotal, 0}));
  // The comparison above sets the totals against themselves, so it would also hold if all of them
  // were zero. These two bounds prove that files and bytes were counted.
  EXPECT_GT(end.Total, 50);
  EXPECT_GT(end.BytesTotal, 0);
  EXPECT_EQ(parseJSON(fileContent(gameDir("vanilla") / ".kestro-install.json")).value(),
            (jsonValue{{"Game", "1.21.11"}, {"Kind", "vanilla"}}));
  // True on one kind of system and false on the other: where natives are laid out outside the game
  // folder, an install must not leave a natives folder inside it.
  EXPECT_EQ(fs::is_directory(gameDir("vanilla") / ".kestro-natives"), !outsideNatives);
  EXPECT_FALSE(fs::exists(gameDir("vanilla") / "standin-record.txt"));  // nothing was started
  auto request = test.request("GET", "/api/profile");
  request.query = {{"id", "vanilla"}};
  auto status = parseJSON(test.handler->handle(request).body);
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)["direct"], true);
}

// A leftover goes only if three things hold together: it lies in a folder this job writes to, its
// name has the form of a temporary, and it is old. The table breaks one condition at a time and
// runs a single install over all of it.
TEST_F(GameJob, AJobRemovesOldTemporariesFromTheFoldersItWritesAndNothingElse) {
  const auto versionFolder = data.path() / "game-cache" / "versions" / "1.21.11";
  const auto old = fs::file_time_type::clock::now() - 2h;
  struct leftover {
    fs::path path;
    fs::file_time_type written;
    // Whether the job is expected to delete the file.
    bool removed;
  };
  // The first two meet every condition. Of the rest, the one ending in 5678 has just been written,
  // .kestro-runtime.json has the prefix but is no temporary, and the last two lie in folders the
  // install writes nothing to.
  const std::vector<leftover> leftovers{
      {versionFolder / ".kestro-download-1234", old, true},
      {gameDir("vanilla") / ".kestro-98765", old, true},
      {versionFolder / ".kestro-download-5678", fs::file_time_type::clock::now(), false},
      {gameDir("vanilla") / ".kestro-runtime.json", old, false},
      {gameDir("vanilla") / "mods" / ".kestro-1", old, false},  // the plan writes nothing there
      {data.path() / ".kestro-2", old, false},
  };
  for (const auto& file : leftovers) {
    fs::create_directories(file.path.parent_path());
    std::ofstream(file.path, std::ios::binary) << "half";
    // The stream in the line above is a temporary and is closed at the end of its statement, so no
    // late write can replace the modification time set here.
    setModificationTime(file.path, file.written);
  }
  auto found = findProfile(test.owner.paths(), "vanilla");
  ASSERT_TRUE(found) << found.error().text;
  auto installed =
      runGameJob(test.owner.jobHost(), jobContext{}, gameStart{.goal = jobGoal::install}, *found);
  ASSERT_TRUE(installed) << installed.error().step << ": " << installed.error().cause.text;
  for (const auto& file : leftovers) EXPECT_EQ(fs::exists(file.path), !file.removed) << file.path;
  // The cleanup works in the very folders that receive the job's results, so the client JAR and
  // the receipt are checked to have survived it.
  EXPECT_TRUE(fs::is_regular_file(versionFolder / "1.21.11.jar"));
  EXPECT_TRUE(fs::is_regular_file(gameDir("vanilla") / ".kestro-install.json"));
  EXPECT_EQ(fs::is_directory(gameDir("vanilla") / ".kestro-natives"), !outsideNatives);
}

// Calls runGameJob directly because its error names the failed step apart from the cause; this
// test and the next one check both.
TEST_F(GameJob, ALaunchLogThatCannotBeOpenedIsReportedAsSuchAndJavaIsNeverTried) {
  signIn();
  // A folder in the log's place cannot be opened for writing.
  fs::create_directories(gameDir("vanilla") / "kestro-launch.log" / "inside");
  // The folder "inside" keeps the one at the log's path from being empty, so a plain remove of
  // that path fails as well and the log cannot simply take its place.
  auto found = findProfile(test.owner.paths(), "vanilla");
  ASSERT_TRUE(found) << found.error().text;
  auto played = runGameJob(test.owner.jobHost(), jobContext{}, gameStart{}, *found);
  ASSERT_FALSE(played);
  EXPECT_EQ(played.error().step, "launch log");
  const std::string& text = played.error().cause.text;
  EXPECT_TRUE(text.starts_with("open " + utf8Path(gameDir("vanilla") / "kestro-launch.log") + ": ")) << text;
  EXPECT_FALSE(text.contains("Java")) << text;
  EXPECT_FALSE(fs::exists(gameDir("vanilla") / "standin-record.txt"));
}

// Serves the same runtime name and key as SetUp, before any job has fetched it. The download
// itself succeeds, so the job gets as far as the start and fails only when the system is asked to
// run the program.
TEST_F(GameJob, AJavaThatCannotBeStartedIsReportedAsSuch) {
  // The runtime's java is nothing the system can start: a script for an interpreter that does
  // not exist, and no executable image at all to Windows.
  game.serveRuntime("java-runtime-delta", {runtimeKey}, "#!/nonexistent/kestro-interpreter\n");
  signIn();
  auto found = findProfile(test.owner.paths(), "vanilla");
  ASSERT_TRUE(found) << found.error().text;
  auto played = runGameJob(test.owner.jobHost(), jobContext{}, gameStart{}, *found);
  ASSERT_FALSE(played);
  EXPECT_EQ(played.error().step, "start");
  const std::string& text = played.error().cause.text;
  EXPECT_TRUE(text.starts_with("Java를 시작할 수 없어요: ")) << text;
  EXPECT_TRUE(text.contains("java")) << text;  // the system's own words name the program
  // A start that failed must not leave the view saying that a game is running.
  EXPECT_NE(test.owner.game.view().Phase, "running");
  EXPECT_FALSE(fs::exists(gameDir("vanilla") / "standin-record.txt"));
}

TEST_F(GameJob, PlaysVanillaWithTheAgentAndEndsWhenTheGameEnds) {
  auto refused = post(R"({"action":"play","id":"vanilla"})");
  EXPECT_EQ(refused.body, "{\"error\":\"Microsoft 계정을 먼저 연결해 주세요.\"}\n");
  EXPECT_EQ(test.owner.game.view().Phase, "");  // no job was created

  signIn();
  // The official game's options, from its folder in the same user profile.
  writeBytes(data.minecraft() / "options.txt", "lang:ko_kr\n");
  start(R"({"action":"play","id":"vanilla"})");
  auto end = waitForEnd();
  EXPECT_EQ(end.Phase, "ready") << end.Detail;
  EXPECT_EQ(end.Detail, "게임을 종료했어요.");
  // The profile's folder had no options.txt yet, so the job brings over the official game's file
  // byte for byte.
  EXPECT_EQ(fileContent(gameDir("vanilla") / "options.txt"), "lang:ko_kr\n");

  auto started = record("vanilla");
  EXPECT_EQ(started.one("main="), "net.minecraft.client.main.Main");
  // The recorded UTF-8 text is turned back into a path before the comparison, since the folder's
  // name holds Hangul and the separators may differ in spelling.
  EXPECT_EQ(pathFromUTF8(started.one("cwd=")), gameDir("vanilla"));
  auto jvm = started.all("jvm=");
  // Guards the three indexes below. The order is part of the check: minimum heap, maximum heap,
  // then the agent, whose place the mod folder option takes in a Fabric start.
  ASSERT_GE(jvm.size(), 3u);
  EXPECT_EQ(jvm[0], "-Xms1G");
  EXPECT_EQ(jvm[1], "-Xmx3G");
  EXPECT_EQ(jvm[2], "-javaagent:" + optionPath(gameDir("vanilla") / ".ulvo" / "ulvo-runtime.jar") +
                        "=1.21.11-vanilla");
  // Class path entries are relative to the game folder and end with the client jar.
  auto classpath = started.one("classpath=");
  EXPECT_TRUE(classpath.starts_with(classPathEntry("../../game-cache/libraries/"))) << classpath;
  // The separator in front shows that the client JAR is a whole entry and the last one, not merely
  // the end of a longer path.
  EXPECT_TRUE(classpath.ends_with(platform.classPathSeparator +
                                  classPathEntry("../../game-cache/versions/1.21.11/1.21.11.jar")))
      << classpath;
  auto args = started.all("arg=");
  // Returns the argument right after the first occurrence of the option. An option that is absent
  // or stands last gives "<missing>", so the check fails with a readable text instead of reading
  // past the end.
  auto after = [&](const std::string& option) {
    auto at = std::find(args.begin(), args.end(), option);
    return at == args.end() || at + 1 == args.end() ? std::string("<missing>") : *(at + 1);
  };
  EXPECT_EQ(after("--username"), "Steve");
  EXPECT_EQ(after("--accessToken"), "minecraft-access-token");
  EXPECT_EQ(after("--version"), "1.21.11");
  EXPECT_EQ(after("--gameDir"), utf8Path(gameDir("vanilla")));
  // A plain play start names no server, so the option for joining one must not appear at all.
  EXPECT_EQ(std::find(args.begin(), args.end(), "--quickPlayMultiplayer"), args.end());
  // Both output streams reach the launch log.
  auto log = fileContent(gameDir("vanilla") / "kestro-launch.log");
  EXPECT_TRUE(log.contains("stand-in game started")) << log;
  EXPECT_TRUE(log.contains("stand-in game error stream")) << log;
  KESTRO_EXPECT_MODE(gameDir("vanilla") / "kestro-launch.log",
                     fs::perms::owner_read | fs::perms::owner_write);
#ifdef _WIN32
  // What Windows handed the game: the runtime's javaw.exe without a console, both output streams
  // in the log file, the hand-over on a pipe, in the game folder, and a command line that splits
  // back into exactly the arguments that were meant.
  auto process = parseJSON(fileContent(gameDir("vanilla") / "standin-process.json"));
  ASSERT_TRUE(process) << process.error().text;
  EXPECT_EQ(pathFromUTF8((*process)["program"].get<std::string>()).filename(), "javaw.exe");
  EXPECT_EQ((*process)["console"],
            jsonValue::parse(R"({"stderr":"file","stdin":"pipe","stdout":"file","window":false})"));
  EXPECT_EQ(pathFromUTF8((*process)["cwd"].get<std::string>()), gameDir("vanilla"));
  EXPECT_EQ((*process)["parsedArgv"], (*process)["argv"]);
#endif
}

// A new run empties the launch log; the run before stays readable beside it.
TEST_F(GameJob, ANewRunKeepsTheLaunchLogOfTheRunBefore) {
  // The old log is planted by hand, so a single game is enough to see both halves: the old text
  // moved to kestro-launch.previous.log, and the new run's text alone under the usual name.
  writeBytes(gameDir("vanilla") / "kestro-launch.log", "the run before\n");
  signIn();
  start(R"({"action":"play","id":"vanilla"})");
  auto end = waitForEnd();
  EXPECT_EQ(end.Phase, "ready") << end.Detail;
  EXPECT_EQ(fileContent(gameDir("vanilla") / "kestro-launch.previous.log"), "the run before\n");
  EXPECT_TRUE(fileContent(gameDir("vanilla") / "kestro-launch.log").contains("stand-in game started"));
}

// Every user of the machine can read a process's command line, so the token, the UUID and the
// Xbox id must not be on the game's; the game still gets exactly the main class, arguments, JVM
// options and class path that the command line of its version says.
TEST_F(GameJob, TheGameGetsItsCommandLineExactlyWhileNoSecretIsOnIt) {
  signIn();
  const jsonValue item = saveServer();
  // Keeps the game alive, because its command line can be read from outside only while the process
  // exists. It has to be there before the start.
  prepare("vanilla", "standin-hold.txt", "");
  start(jsonValue{{"action", "server-play"}, {"item", item}}.dump());
  waitForPhase("running");
  const auto recordFile = gameDir("vanilla") / "standin-record.txt";
  const auto until = std::chrono::steady_clock::now() + 90s;
  while (!fs::exists(recordFile) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(10ms);
  auto started = record("vanilla");
  const std::string pid = started.one("pid=");
  ASSERT_FALSE(pid.empty()) << fileContent(recordFile);

  // What any other user sees of the running game.
#ifdef _WIN32
  auto process = parseJSON(fileContent(gameDir("vanilla") / "standin-process.json"));
  ASSERT_TRUE(process) << process.error().text;
  const std::string commandLine = (*process)["commandLine"].get<std::string>();
#else
  // The kernel puts a NUL byte between the arguments here. Each argument stays in one piece, so a
  // plain text search still finds a secret in it.
  const std::string commandLine = fileContent("/proc/" + pid + "/cmdline");
#endif
  EXPECT_FALSE(commandLine.empty());
  // The option's name is searched for along with the three values: finding it would mean that the
  // game's arguments are passed in the open.
  for (const std::string secret :
       {"minecraft-access-token", "0123456789abcdef0123456789abcdef", "2535400000000000", "--accessToken"})
    EXPECT_FALSE(commandLine.contains(secret)) << secret << " is on the command line";
  fs::remove(gameDir("vanilla") / "standin-hold.txt");
  auto end = waitForEnd();
  ASSERT_EQ(end.Phase, "ready") << end.Detail;

  // The command line the version and the launcher make, as Java would have read it.
  auto host = test.owner.jobHost();
  auto found = findProfile(test.owner.paths(), "vanilla");
  ASSERT_TRUE(found) << found.error().text;
  auto plan =
      planGame(planningHost{host.http, host.paths, host.platform, host.osVersion}, jobContext{}, *found);
  ASSERT_TRUE(plan) << plan.error().text;
  // gameCommandLine reads the current account. The lock is held until the test ends, so no action
  // that needs the account may be posted below this line.
  std::lock_guard lock(test.owner.account.mu);
  auto expected =
      gameCommandLine(*plan, host.paths, host.platform, host.osVersion, *found, test.owner.account.current);
  ASSERT_TRUE(expected) << expected.error().text;
  // gameCommandLine is given no server here, so the arguments of the server start are added by
  // hand, behind all others.
  expected->game.insert(expected->game.end(), {"--quickPlayMultiplayer", "mc.example.com:25570",
                                               "--quickPlayPath", "quickPlay/kestro.json"});
  // Java keeps the class path apart from the options it reports.
  auto classPathOption = std::find(expected->jvm.begin(), expected->jvm.end(), "-cp");
  ASSERT_NE(classPathOption, expected->jvm.end());
  ASSERT_NE(classPathOption + 1, expected->jvm.end());
  // Copied before the erase, which invalidates the iterator. The erase takes out two elements, the
  // option and its value: {"-Xms1G", "-cp", "a.jar"} becomes {"-Xms1G"}.
  const std::string classPath = *(classPathOption + 1);
  expected->jvm.erase(classPathOption, classPathOption + 2);

  // Read a second time, now that the game has ended, so that the whole record is compared.
  started = record("vanilla");
  EXPECT_EQ(started.one("main="), "net.minecraft.client.main.Main");
  EXPECT_EQ(started.all("arg="), expected->game);
  EXPECT_EQ(started.all("jvm="), expected->jvm);
  EXPECT_EQ(started.one("classpath="), classPath);
  // The recorded command is the main class followed by each argument, with one space in front of
  // each, as in "Main --username Steve".
  std::string command = expected->mainClass;
  for (const auto& argument : expected->game) command += " " + argument;
  EXPECT_EQ(started.one("command="), command);
}

TEST_F(GameJob, SignsInThroughTheBrowserAndPlaysWithTheExchangedAccount) {
  fakeMicrosoft services{fake};
  std::string openedURL;
  // Keeps the address instead of opening a browser; the test then plays the browser's part itself.
  test.owner.openBrowser = [&openedURL](const std::string& url) -> status {
    openedURL = url;
    return ok;
  };
  auto started = post(jsonValue{{"action", "account-login"}, {"clientId", testApplicationID}}.dump());
  ASSERT_EQ(started.status, 200) << started.body;

  // The user signs in on the identity service's page and the browser comes back to us.
  httpClient browser{fake.settings()};
  // Stands for the user's visit to the sign-in page and gives the address to which the browser
  // would be sent back.
  auto back = services.authorize(browser, openedURL);
  ASSERT_TRUE(back) << back.error().text;
  // Built without the fake's settings, unlike the browser above, because the callback goes to the
  // launcher's real listener on this machine.
  httpClient loopback;
  httpRequest callback;
  callback.url = *back;
  auto answered = loopback.send(callback, {}, 4096);
  ASSERT_TRUE(answered && answered->status == 200);
  auto deadline = std::chrono::steady_clock::now() + 20s;
  // The callback may be answered before the exchange of tokens is done, so the account is awaited
  // for up to 20 seconds. An empty name means that nobody is signed in yet.
  while (accountView(test.owner.account)["name"] == "" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(accountView(test.owner.account)["name"], "Steve") << accountView(test.owner.account).dump();

  start(R"({"action":"play","id":"vanilla"})");
  auto end = waitForEnd();
  ASSERT_EQ(end.Phase, "ready") << end.Detail;
  auto args = record("vanilla").all("arg=");
  auto after = [&](const std::string& option) {
    auto at = std::find(args.begin(), args.end(), option);
    return at == args.end() || at + 1 == args.end() ? std::string("<missing>") : *(at + 1);
  };
  EXPECT_EQ(after("--username"), "Steve");
  // These values come from the fake services and differ from the ones signIn puts in, so they show
  // that the game got the exchanged account.
  EXPECT_EQ(after("--accessToken"), fakeMicrosoft::minecraftAccess());
  EXPECT_EQ(after("--uuid"), services.playerID);
  EXPECT_EQ(after("--xuid"), "TestXboxUserId");
  EXPECT_EQ(after("--clientId"), testApplicationID);
}

TEST_F(GameJob, ServerPlayAppendsQuickPlayLast) {
  signIn();
  const jsonValue item = saveServer();
  start(jsonValue{{"action", "server-play"}, {"item", item}}.dump());
  auto end = waitForEnd();
  ASSERT_EQ(end.Phase, "ready") << end.Detail;
  auto args = record("vanilla").all("arg=");
  // Without this check, end() - 4 could point in front of the first argument when the record is
  // short or empty.
  ASSERT_GE(args.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(args.end() - 4, args.end()),
            (std::vector<std::string>{"--quickPlayMultiplayer", "mc.example.com:25570", "--quickPlayPath",
                                      "quickPlay/kestro.json"}));
}

// The counterpart of the vanilla start: the third JVM option now names the folder with the
// launcher's mods, and no option may load the agent.
TEST_F(GameJob, PlaysFabricWithItsPerformanceSetAndNoAgent) {
  signIn();
  start(R"({"action":"play","id":"client"})");
  auto end = waitForEnd();
  ASSERT_EQ(end.Phase, "ready") << end.Detail;
  auto started = record("client");
  EXPECT_EQ(started.one("main="), "net.fabricmc.loader.impl.launch.knot.KnotClient");
  auto jvm = started.all("jvm=");
  ASSERT_GE(jvm.size(), 3u);
  EXPECT_EQ(jvm[2], "-Dfabric.addMods=" + optionPath(gameDir("client") / "kestro-client-runtime"));
  for (const auto& option : jvm) EXPECT_FALSE(option.starts_with("-javaagent:")) << option;
  // The first two names are the performance set that SetUp serves. The two kestro files are not in
  // that set, yet they have to lie in the same folder, since one option covers them all.
  for (const auto* name :
       {"lithium.jar", "ferritecore.jar", "kestro-client.jar", "kestro-vanilla-options.jar"})
    EXPECT_TRUE(fs::is_regular_file(gameDir("client") / "kestro-client-runtime" / name)) << name;
}

TEST_F(GameJob, PlaysLegacyFabricWithNativesAndVirtualAssets) {
  signIn();
  // Held while the natives are looked at: on Windows they live only while the job does.
  prepare("quick-fabric-1.8.9", "standin-hold.txt", "");
  start(R"({"action":"play","id":"quick-fabric-1.8.9"})");
  waitForPhase("running");
  const auto recorded = gameDir("quick-fabric-1.8.9") / "standin-record.txt";
  const auto until = std::chrono::steady_clock::now() + 90s;
  while (!fs::exists(recorded) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  auto started = record("quick-fabric-1.8.9");
  EXPECT_EQ(started.one("main="), "net.fabricmc.loader.impl.launch.knot.KnotClient");
  auto args = started.all("arg=");
  auto userType = std::find(args.begin(), args.end(), "--userType");
  ASSERT_NE(userType, args.end());
  EXPECT_EQ(*(userType + 1), "mojang");
  auto assets = std::find(args.begin(), args.end(), "--assetsDir");
  ASSERT_NE(assets, args.end());
  // 1.8.9 was served with virtual assets, so the game must be pointed at the virtual folder of its
  // asset index and not at the root of the assets.
  EXPECT_EQ(pathFromUTF8(*(assets + 1)), data.path() / "game-cache" / "assets" / "virtual" / "1.8");
  // The natives of this system from every native jar, flattened into the natives folder that
  // java.library.path names.
  auto jvm = started.all("jvm=");
  const auto libraryPath = std::find_if(jvm.begin(), jvm.end(), [](const std::string& option) {
    return option.starts_with("-Djava.library.path=");
  });
  ASSERT_NE(libraryPath, jvm.end());
  // Cuts the prefix off the option found above: "-Djava.library.path=/a/b" gives /a/b. The folder
  // is taken from what the game was told, so the checks below hold wherever the natives were put.
  const fs::path natives = pathFromUTF8(libraryPath->substr(std::string_view("-Djava.library.path=").size()));
  // On Linux, jinput-platform-2.0.5 must be there as libjinput-platform-2.0.5-natives-linux.so; on
  // Windows as jinput-platform-2.0.5-natives-windows.dll. Both libraries are looked for directly
  // in the folder, which shows the flattening.
  for (const std::string library : {"lwjgl-platform-2.9.4+legacyfabric.8", "jinput-platform-2.0.5"}) {
    const std::string file = platform.nativesKey == "windows" ? library + "-natives-windows.dll"
                                                              : "lib" + library + "-natives-linux.so";
    EXPECT_TRUE(fs::exists(natives / file)) << file;
  }
  // The cast is needed where char is signed: the bytes of a Hangul letter would be negative there,
  // pass as smaller than 0x80, and make every path look like ASCII.
  const bool asciiOnly =
      std::ranges::all_of(utf8Path(natives), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
#ifdef _WIN32
  // Java hands that path to Windows through the ANSI code page, which cannot be trusted with the
  // Hangul of this profile's name: the natives are under the machine's ASCII-only ProgramData.
  EXPECT_TRUE(asciiOnly) << utf8Path(natives);
  EXPECT_TRUE(natives.native().starts_with(fs::path(_wgetenv(L"ProgramData")).native())) << utf8Path(natives);
#else
  EXPECT_FALSE(asciiOnly);
  EXPECT_EQ(natives, gameDir("quick-fabric-1.8.9") / ".kestro-natives");
#endif
  // Lets the game end. This must come after the look at the natives, because a folder outside the
  // game folder goes away together with the job.
  fs::remove(gameDir("quick-fabric-1.8.9") / "standin-hold.txt");
  auto end = waitForEnd();
  ASSERT_EQ(end.Phase, "ready") << end.Detail;
  // Natives outside the game folder are the job's own and go with its end.
  EXPECT_EQ(fs::exists(natives), !asciiOnly);
  // 1.8.9's set is empty: only the client JAR is in the runtime folder.
  EXPECT_TRUE(fs::exists(gameDir("quick-fabric-1.8.9") / "kestro-client-runtime" / "kestro-client.jar"));
}

// Three failures follow each other in one game folder, so before each start the switch files of
// the run before are removed or overwritten. What is left to read decides the phase: "error" when
// there is nothing to analyse, "crash" when a log or a crash report gives a cause.
TEST_F(GameJob, AFailedGameIsAnalysedWhenItLeftALogAndPointsAtTheLaunchLogOtherwise) {
  signIn();
  // A game that fails before it writes a line leaves only an empty launch log.
  prepare("vanilla", "standin-quiet.txt", "");
  prepare("vanilla", "standin-exit.txt", "1");
  start(R"({"action":"play","id":"vanilla"})");
  auto end = waitForEnd();
  EXPECT_EQ(end.Phase, "error");
  EXPECT_EQ(end.Detail,
            "게임이 오류로 종료됐어요 (exit status 1). 게임 폴더의 kestro-launch.log를 확인해 주세요.");
  // Also a precondition for the next run: the report read there must have been written by that
  // run.
  EXPECT_FALSE(fs::exists(data.path() / "crash-analysis" / "vanilla.json"));

  fs::remove(gameDir("vanilla") / "standin-quiet.txt");
  prepare("vanilla", "standin-exit.txt", "255");
  prepare("vanilla", "standin-log.txt", "[main/ERROR]: java.lang.OutOfMemoryError: Java heap space\n");
  start(R"({"action":"play","id":"vanilla"})");
  end = waitForEnd();
  EXPECT_EQ(end.Phase, "crash");
  EXPECT_EQ(end.Detail,
            "게임이 오류로 종료됐어요 (exit status 255). 크래시 분석에서 원인 후보를 확인해 주세요.");
  auto report = parseJSON(fileContent(data.path() / "crash-analysis" / "vanilla.json"));
  ASSERT_TRUE(report);
  EXPECT_FALSE((*report)["cause"].get<std::string>().empty());

  // Only the game's own crash report says what happened: it is what is analysed.
  fs::remove(gameDir("vanilla") / "standin-log.txt");
  // The second run's latest.log would still hold its out-of-memory line. Left in place, it could
  // be the source of the cause found below, and the crash report would not be shown to matter.
  fs::remove(gameDir("vanilla") / "logs" / "latest.log");
  prepare("vanilla", "standin-quiet.txt", "");
  prepare("vanilla", "standin-exit.txt", "1");
  prepare("vanilla", "standin-crash-report.txt",
          "---- Minecraft Crash Report ----\nDescription: Initializing game\n\n"
          "java.lang.OutOfMemoryError: Java heap space\n");
  start(R"({"action":"play","id":"vanilla"})");
  end = waitForEnd();
  EXPECT_EQ(end.Phase, "crash") << end.Detail;
  report = parseJSON(fileContent(data.path() / "crash-analysis" / "vanilla.json"));
  ASSERT_TRUE(report);
  EXPECT_EQ((*report)["source"], "crash-reports");
  EXPECT_FALSE((*report)["cause"].get<std::string>().empty());
}

// Two games on one profile. The first ends well and leaves a record of its mods; the mods are then
// changed and the second game crashes, so its report can be compared with that record.
TEST_F(GameJob, ACrashAfterAGoodRunListsWhatChangedSinceIt) {
  signIn();
  // Like modJar, but with a version of its own. It is called again with the same arguments for the
  // SHA-1 check further down, so equal arguments have to give equal bytes.
  auto jar = [](const std::string& id, const std::string& version) {
    std::vector<zipEntry> entries{
        {"fabric.mod.json", jsonValue{{"schemaVersion", 1}, {"id", id}, {"version", version}}.dump()}};
    return writeZip(entries).value();
  };
  // prepare creates only the game folder, so the folder for the mods is made here first.
  fs::create_directories(gameDir("client") / "mods");
  prepare("client", "mods/alpha.jar", jar("alpha", "1.0"));
  start(R"({"action":"play","id":"client"})");
  ASSERT_EQ(waitForEnd().Phase, "ready");
  auto good = parseJSON(fileContent(data.path() / "crash-analysis" / "client.last-good.json"));
  ASSERT_TRUE(good);
  EXPECT_EQ((*good)["loader"], "fabric");
  EXPECT_FALSE((*good)["java"].get<std::string>().empty());
  EXPECT_EQ((*good)["mods"][0]["id"], "alpha");
  EXPECT_EQ((*good)["mods"][0]["sha1"], digestHex(digestAlgorithm::sha1, jar("alpha", "1.0")));

  // alpha.jar keeps its file name and gets a new version, while beta.jar is new. The report must
  // therefore hold one "updated" entry with "from" and "to", and one "added" entry with neither.
  prepare("client", "mods/alpha.jar", jar("alpha", "1.1"));
  prepare("client", "mods/beta.jar", jar("beta", "2.0"));
  prepare("client", "standin-exit.txt", "1");
  prepare("client", "standin-log.txt", "[main/ERROR]: java.lang.OutOfMemoryError: Java heap space\n");
  start(R"({"action":"play","id":"client"})");
  ASSERT_EQ(waitForEnd().Phase, "crash");
  auto report = parseJSON(fileContent(data.path() / "crash-analysis" / "client.json"));
  ASSERT_TRUE(report);
  EXPECT_EQ(
      (*report)["changes"]["mods"],
      jsonValue::parse(
          R"([{"change":"updated","id":"alpha","name":"alpha","file":"alpha.jar","from":"1.0","to":"1.1"},)"
          R"({"change":"added","id":"beta","name":"beta","file":"beta.jar"}])"));
  // Nothing but the mods differs between the two runs, so this list has to be present and empty.
  EXPECT_EQ((*report)["changes"]["other"], jsonValue::array());
  // The crash is not a good run: the record stays the one before it.
  EXPECT_EQ(parseJSON(fileContent(data.path() / "crash-analysis" / "client.last-good.json")).value(), *good);
}

// The held game keeps one job going through all the refusals below; without the hold it could end
// before the last of them is posted.
TEST_F(GameJob, OneJobAtATimeAndNoCancellingARunningGame) {
  signIn();
  prepare("vanilla", "standin-hold.txt", "");
  start(R"({"action":"play","id":"vanilla"})");
  // One body names another profile and one the same profile. Both are refused, because the
  // launcher has room for one job whatever it belongs to.
  for (const auto* body : {R"({"action":"install","id":"client"})", R"({"action":"play","id":"vanilla"})"})
    EXPECT_EQ(post(body).body, "{\"error\":\"다른 게임 또는 다운로드가 진행 중이에요.\"}\n");
  EXPECT_EQ(post(R"({"action":"quit"})").body,
            "{\"error\":\"게임 또는 다운로드가 끝난 뒤 런처를 닫아 주세요.\"}\n");
  EXPECT_EQ(post(R"({"action":"account-logout"})").body,
            "{\"error\":\"게임을 닫은 뒤 계정 연결을 해제해 주세요.\"}\n");
  waitForPhase("running");
  // A running game is past its downloads, so there is nothing to cancel and the phase must not
  // move. The same answer comes again at the end, when no job is left at all.
  EXPECT_EQ(post(R"({"action":"cancel-download"})").body, "{\"error\":\"취소할 다운로드가 없어요.\"}\n");
  EXPECT_EQ(test.owner.game.view().Phase, "running");
  fs::remove(gameDir("vanilla") / "standin-hold.txt");
  auto end = waitForEnd();
  EXPECT_EQ(end.Detail, "게임을 종료했어요.");
  EXPECT_EQ(post(R"({"action":"cancel-download"})").body, "{\"error\":\"취소할 다운로드가 없어요.\"}\n");
}

TEST_F(GameJob, AProfileBoundToAnAccountPlaysWithItAndNeverWithAnotherOnceItIsSignedOut) {
  KESTRO_SKIP_WITHOUT_HOST_JAVA();
  signIn();
  const std::string alexID = "fedcba9876543210fedcba9876543210";
  {
    // The braces around this end the lock before the first post below, which works on the same
    // accounts. Steve stays current; Alex joins the accounts that are signed in beside him.
    std::lock_guard lock(test.owner.account.mu);
    test.owner.account.others.push_back(
        gameAccount{"00000000-0000-0000-0000-000000000000", alexID, "2535400000000001", "Alex",
                    "alex-access-token", "alex-refresh-token", std::chrono::system_clock::now() + 1h});
  }
  // The built-in profiles refuse an account of their own, as the first case below shows, so a
  // custom profile is laid down to be bound.
  writeBytes(data.path() / "profiles.json",
             R"([{"id":"custom-1","name":"알렉스 세계","game":"1.21.11","kind":"vanilla","ram":3}])");
  auto bindTo = [](const std::string& profileID, const std::string& playerID) {
    return jsonValue{{"action", "profile-account"}, {"id", profileID}, {"item", playerID}}.dump();
  };
  struct bindCase {
    std::string body;
    jsonValue reply;
  };
  // Two refusals come before the bind that succeeds: a built-in profile, and a player who is not
  // signed in. The file is read after the loop, so what it holds is the result of the last case.
  const std::vector<bindCase> binds{
      {bindTo("vanilla", alexID), {{"error", "기본 프로필은 편집할 수 없어요. 복제한 뒤 바꿔 주세요."}}},
      {bindTo("custom-1", "99999999999999999999999999999999"), {{"error", std::string(accountGoneText)}}},
      {bindTo("custom-1", alexID), {{"message", "이 프로필은 이제 Alex로 플레이해요."}}},
  };
  for (const auto& bind : binds) EXPECT_EQ(parseJSON(post(bind.body).body).value(), bind.reply) << bind.body;
  // The text searched for has a space after the colon, so this also depends on the layout in which
  // profiles.json is written.
  EXPECT_TRUE(fileContent(data.path() / "profiles.json").contains("\"account\": \"" + alexID + "\""));

  // Editing the profile's other settings keeps its account.
  EXPECT_EQ(
      parseJSON(
          post(
              R"({"action":"profile-edit","id":"custom-1","name":"알렉스의 세계","game":"1.21.11","kind":"vanilla","ram":3})")
              .body)
          .value(),
      (jsonValue{{"message", "프로필을 저장했어요."}}));

  // Steve is current, yet the profile plays as Alex; while it runs, nobody switches.
  prepare("custom-1", "standin-hold.txt", "");
  start(R"({"action":"play","id":"custom-1"})");
  waitForPhase("running");
  EXPECT_EQ(parseJSON(post(jsonValue{{"action", "account-switch"}, {"item", alexID}}.dump()).body).value(),
            (jsonValue{{"error", "게임을 닫은 뒤 계정을 바꿔 주세요."}}));
  EXPECT_EQ(parseJSON(post(R"({"action":"account-add"})").body).value(),
            (jsonValue{{"error", "게임을 닫은 뒤 다른 계정을 추가해 주세요."}}));
  fs::remove(gameDir("custom-1") / "standin-hold.txt");
  ASSERT_EQ(waitForEnd().Detail, "게임을 종료했어요.");
  auto args = record("custom-1").all("arg=");
  // Holds args by reference. When args is filled from the second game's record further down, the
  // same function reads the new arguments.
  auto after = [&](const std::string& option) {
    auto at = std::find(args.begin(), args.end(), option);
    return at == args.end() || at + 1 == args.end() ? std::string("<missing>") : *(at + 1);
  };
  EXPECT_EQ(after("--username"), "Alex");
  EXPECT_EQ(after("--accessToken"), "alex-access-token");
  EXPECT_EQ(after("--uuid"), alexID);
  // Playing a bound profile uses its account for that game only and must not make Alex the current
  // one.
  EXPECT_EQ(accountView(test.owner.account)["name"], "Steve");

  // Alex signed out: the profile says so instead of starting as Steve.
  ASSERT_EQ(post(jsonValue{{"action", "account-logout"}, {"item", alexID}}.dump()).status, 200);
  EXPECT_EQ(parseJSON(post(R"({"action":"play","id":"custom-1"})").body).value(),
            (jsonValue{{"error", std::string(boundAccountGoneText)}}));
  // The refusal comes before a job is made, so the launcher is free for the start that follows.
  EXPECT_FALSE(test.owner.game.busy());
  // Steve, still signed in, plays the profiles that follow whoever is current.
  start(R"({"action":"play","id":"vanilla"})");
  ASSERT_EQ(waitForEnd().Detail, "게임을 종료했어요.");
  args = record("vanilla").all("arg=");
  EXPECT_EQ(after("--username"), "Steve");
  EXPECT_EQ(after("--accessToken"), "minecraft-access-token");
}

// No account is signed in. The job still installs everything and stops only at the step that needs
// the account, which leaves an installed profile and a game that was never started.
TEST_F(GameJob, AServerStartAsksForTheAccountOnlyOnceTheGameIsInstalled) {
  auto found = findProfile(test.owner.paths(), "quick-1.8.9");
  ASSERT_TRUE(found) << found.error().text;
  const gameStart server{.goal = jobGoal::play, .serverAddress = "mc.example.com:25570"};
  auto withoutAccount = runGameJob(test.owner.jobHost(), jobContext{}, server, *found);
  ASSERT_FALSE(withoutAccount);
  EXPECT_EQ(withoutAccount.error().step, "credentials");
  EXPECT_EQ(withoutAccount.error().cause.text, "Microsoft 계정을 먼저 연결해 주세요.");
  EXPECT_TRUE(isInstalled(test.owner.paths(), *found));
  EXPECT_FALSE(fs::exists(gameDir("quick-1.8.9") / "standin-record.txt"));
}

// Versions before quick play take the server as the --server and --port options of their own
// option parser; from 1.20 quick play joins it.
TEST_F(GameJob, EachVersionJoinsTheSavedServerTheWayItsGameTakesIt) {
  const std::string standIn = fileContent(KESTRO_STANDIN_GAME);
  const std::string java = testJavaProgram();
  // 1.8.9 is served by SetUp. Of the two versions added here, 1.20.1 is the one that brings a
  // further runtime with it.
  game.serveVersion(versionFixture("1.12.2"), fakeVersionOptions{.objects = 3, .clientJar = standIn});
  game.serveVersion(versionFixture("1.20.1"), fakeVersionOptions{.objects = 3, .clientJar = standIn});
  game.serveManifest();
  game.serveRuntime("java-runtime-gamma", {runtimeKey}, java);
  signIn();
  const gameStart server{.goal = jobGoal::play, .serverAddress = "mc.example.com:25570"};
  const std::vector<std::pair<std::string, std::vector<std::string>>> versions{
      {"quick-1.8.9", {"--server", "mc.example.com", "--port", "25570"}},
      {"quick-1.12.2", {"--server", "mc.example.com", "--port", "25570"}},
      {"quick-1.20.1",
       {"--quickPlayMultiplayer", "mc.example.com:25570", "--quickPlayPath", "quickPlay/kestro.json"}},
  };
  for (const auto& [id, expected] : versions) {
    auto found = findProfile(test.owner.paths(), id);
    ASSERT_TRUE(found) << found.error().text;
    auto played = runGameJob(test.owner.jobHost(), jobContext{}, server, *found);
    ASSERT_TRUE(played) << id << ": " << played.error().step << ": " << played.error().cause.text;
    auto args = record(id).all("arg=");
    ASSERT_GE(args.size(), expected.size()) << id;
    // Compares as many arguments from the end as are expected, so the server options have to be
    // the last ones. The cast keeps the iterator arithmetic signed.
    EXPECT_EQ(std::vector<std::string>(args.end() - static_cast<std::ptrdiff_t>(expected.size()), args.end()),
              expected)
        << id;
    // expected[0] is the option this version uses. It must occur once and the other not at all:
    // for quick-1.8.9 "--server" counts 1 and "--quickPlayMultiplayer" counts 0.
    for (const std::string other : {"--server", "--quickPlayMultiplayer"})
      EXPECT_EQ(std::count(args.begin(), args.end(), other), other == expected[0] ? 1 : 0)
          << id << " " << other;
  }
}

// The game finds the launcher's servers in its own multiplayer list, beside the player's.
TEST_F(GameJob, EveryStartPutsTheProfilesServersIntoTheGamesListOnce) {
  signIn();
  saveServer();
  // The player's own three servers have to be in place before the first start, so that the
  // launcher meets a list it did not write.
  writeBytes(gameDir("vanilla") / "servers.dat", threeServersDat());
  auto players = readNamedBinaryTags(threeServersDat()).value();
  // The second round starts from the list the first one left. Four entries again, and not five,
  // show that the launcher's server is not added a second time.
  for (int round = 0; round < 2; ++round) {
    start(R"({"action":"play","id":"vanilla"})");
    auto end = waitForEnd();
    ASSERT_EQ(end.Phase, "ready") << end.Detail;
    auto root = readNamedBinaryTags(fileContent(gameDir("vanilla") / "servers.dat"));
    ASSERT_TRUE(root) << root.error().text;
    const auto& list = std::get<nbtList>(nbtChild(std::get<nbtCompound>(root->tag.value), "servers")->value);
    // One saved server and the player's three make four. The check also guards items[0] and the
    // range behind it.
    ASSERT_EQ(list.items.size(), 4u) << "round " << round;
    const auto& ours = std::get<nbtCompound>(list.items[0].value);
    EXPECT_EQ(std::get<std::string>(nbtChild(ours, "name")->value), "우리 서버");
    EXPECT_EQ(std::get<std::string>(nbtChild(ours, "ip")->value), "mc.example.com:25570");
    const auto& before =
        std::get<nbtList>(nbtChild(std::get<nbtCompound>(players.tag.value), "servers")->value);
    // From the second entry on, the list must equal the player's list in order and in every tag,
    // so nothing of theirs is lost or rewritten.
    EXPECT_EQ(std::vector<nbtTag>(list.items.begin() + 1, list.items.end()), before.items);
  }
}

TEST_F(GameJob, AnUnreadableGameServerListIsToldOnceWhileTheGameRunsAndNeverStopsIt) {
  signIn();
  saveServer();
  // Only the first 40 bytes of a valid list are kept, so it breaks off before its end and cannot
  // be read.
  const std::string broken = threeServersDat().substr(0, 40);
  writeBytes(gameDir("vanilla") / "servers.dat", broken);
  prepare("vanilla", "standin-hold.txt", "");
  const std::string plain = "Minecraft가 실행 중이에요.";
  // Two starts meet the same broken file: the first must tell the player, the second must stay
  // silent.
  for (const bool told : {true, false}) {
    start(R"({"action":"play","id":"vanilla"})");
    waitForPhase("running");
    const auto until = std::chrono::steady_clock::now() + 90s;
    // The note may reach the view a little after the phase has changed, so the first round waits
    // until the text is no longer the plain one. In the second round told is false, and the loop
    // ends before it begins.
    while (told && test.owner.game.view().Detail == plain && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(5ms);
    const std::string detail = test.owner.game.view().Detail;
    if (told)
      EXPECT_TRUE(detail.starts_with(plain + " 게임 폴더의 servers.dat를 읽을 수 없어 그대로 두었어요."))
          << detail;
    else
      EXPECT_EQ(detail, plain);
    fs::remove(gameDir("vanilla") / "standin-hold.txt");
    auto end = waitForEnd();
    ASSERT_EQ(end.Phase, "ready") << end.Detail;
    // The broken list is still the player's file and must be left byte for byte as it was.
    EXPECT_EQ(fileContent(gameDir("vanilla") / "servers.dat"), broken);
    // Holds the game of the next round; it has to be back before that start. After the last round
    // it has no effect.
    prepare("vanilla", "standin-hold.txt", "");
  }
}

TEST_F(GameJob, CancellingDuringTheDownloadEndsReady) {
  // The client jar answers only after a long wait, so the job is caught in its download phase.
  auto document = versionFixture("1.21.11");
  // The address is taken from the same version document the job plans from, so the stall hits
  // exactly the client JAR's download.
  auto [host, path] = splitURL(document["downloads"]["client"]["url"].get<std::string>());
  fake.stall(host, path, 60s);
  start(R"({"action":"install","id":"vanilla"})");
  waitForPhase("download");
  EXPECT_EQ(post(R"({"action":"cancel-download"})").body,
            "{\"message\":\"다운로드를 취소하는 중이에요.\"}\n");
  auto end = waitForEnd();
  // A cancelled job ends in the same phase as a finished one. Only the text tells them apart, and
  // the receipt that was never written keeps the profile from passing as installed.
  EXPECT_EQ(end.Phase, "ready");
  EXPECT_EQ(end.Detail, "작업을 취소했어요.");
  EXPECT_FALSE(fs::exists(gameDir("vanilla") / ".kestro-install.json"));
}

TEST_F(GameJob, PlaysModernForgeAfterItsInstallerRanAndSkipsTheInstallerTheNextTime) {
  serveForge();
  signIn();
  // What a launcher killed while writing into the build folder left there.
  const auto build = forgeBuild("1.20.1-47.4.10");
  for (const auto& leftover : {build / ".kestro-download-17", build / "versions" / "1.20.1" / ".kestro-18"}) {
    kestro::writeBytes(leftover, "half");
    // Two hours is the age at which the cleanup test expects a temporary to go. One file lies at
    // the top of the build folder and one deeper in it, so both places have to be cleaned.
    setModificationTime(leftover, fs::file_time_type::clock::now() - 2h);
  }
  start(R"({"action":"play","id":"quick-forge-1.20.1"})");
  auto end = waitForEnd();
  ASSERT_EQ(end.Phase, "ready") << end.Detail;
  EXPECT_EQ(end.Detail, "게임을 종료했어요.");
  EXPECT_FALSE(fs::exists(build / ".kestro-download-17"));
  EXPECT_FALSE(fs::exists(build / "versions" / "1.20.1" / ".kestro-18"));

  // The completion file holds the id of the installed version as a JSON string. It reads
  // "1.20.1-forge-47.4.10", while the build folder is named "1.20.1-47.4.10".
  EXPECT_EQ(parseJSON(fileContent(build / ".kestro-forge-complete.json")).value(), "1.20.1-forge-47.4.10");
  EXPECT_EQ(parseJSON(fileContent(gameDir("quick-forge-1.20.1") / ".kestro-install.json")).value(),
            (jsonValue{{"Game", "1.20.1"}, {"Kind", "forge"}}));
  EXPECT_TRUE(fs::exists(build / "standin-installer-record.txt"));
  auto started = record("quick-forge-1.20.1");
  EXPECT_EQ(started.one("main="), "cpw.mods.bootstraplauncher.BootstrapLauncher");
  auto jvm = started.all("jvm=");
  // Compared through utf8Path and not optionPath: this path keeps the system's own separators.
  EXPECT_NE(std::find(jvm.begin(), jvm.end(), "-DlibraryDirectory=" + utf8Path(build / "libraries")),
            jvm.end());
  auto args = started.all("arg=");
  auto target = std::find(args.begin(), args.end(), "--launchTarget");
  ASSERT_NE(target, args.end());
  ASSERT_NE(target + 1, args.end());
  EXPECT_EQ(*(target + 1), "forgeclient");

  // Installed and verified: the second start runs no installer.
  fs::remove(build / "standin-installer-record.txt");
  start(R"({"action":"play","id":"quick-forge-1.20.1"})");
  end = waitForEnd();
  ASSERT_EQ(end.Phase, "ready") << end.Detail;
  // The record of the first run was removed before this start, so finding none now means that the
  // installer did not run again.
  EXPECT_FALSE(fs::exists(build / "standin-installer-record.txt"));
}

TEST_F(GameJob, PlaysLegacyForgeWithTheUniversalJarFirstAndNoInstallerRun) {
  serveForge();
  signIn();
  start(R"({"action":"play","id":"quick-forge-1.8.9"})");
  auto end = waitForEnd();
  ASSERT_EQ(end.Phase, "ready") << end.Detail;
  auto started = record("quick-forge-1.8.9");
  EXPECT_EQ(started.one("main="), "net.minecraft.launchwrapper.Launch");
  auto classpath = started.one("classpath=");
  // The separator at the end shows that the universal JAR is the whole first entry and not just
  // the beginning of a longer name.
  EXPECT_TRUE(
      classpath.starts_with(classPathEntry("../../game-cache/forge/libraries/net/minecraftforge/forge/"
                                           "1.8.9-11.15.1.2318-1.8.9/forge-1.8.9-11.15.1.2318-1.8.9.jar") +
                            platform.classPathSeparator))
      << classpath;
  auto args = started.all("arg=");
  auto tweak = std::find(args.begin(), args.end(), "--tweakClass");
  ASSERT_NE(tweak, args.end());
  ASSERT_NE(tweak + 1, args.end());
  EXPECT_EQ(*(tweak + 1), "net.minecraftforge.fml.common.launcher.FMLTweaker");
  const auto build = forgeBuild("1.8.9-11.15.1.2318-1.8.9");
  EXPECT_FALSE(fs::exists(build / "standin-installer-record.txt"));
  EXPECT_FALSE(fs::exists(build / ".kestro-forge-complete.json"));
}

TEST_F(GameJob, CancellingTheForgeInstallerKillsItAndWritesNoReceipt) {
  serveForge();
  const auto build = forgeBuild("1.20.1-47.4.10");
  // This switch is for the installer, so it lies in the build folder and not in a game folder. It
  // has to exist before the job gets as far as running the installer.
  kestro::writeBytes(build / "standin-installer-hang.txt", "");
  start(R"({"action":"install","id":"quick-forge-1.20.1"})");
  const auto log = build / "kestro-forge-install.log";
  const auto until = std::chrono::steady_clock::now() + 90s;
  // This line in the installer's log proves that it is running and hangs. Cancelling earlier could
  // stop the job before the installer began, and nothing would be shown about ending it.
  while (!fileContent(log).contains("waiting until stopped") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(fileContent(log).contains("waiting until stopped")) << test.owner.game.view().Detail;
  auto during = test.owner.game.view();
  // The installer runs while the game is still being planned, so cancelling has to work in this
  // phase as well as during downloads.
  EXPECT_EQ(during.Phase, "planning");
  EXPECT_EQ(during.Detail, "Forge 실행 파일을 준비하는 중");

  EXPECT_EQ(post(R"({"action":"cancel-download"})").body,
            "{\"message\":\"다운로드를 취소하는 중이에요.\"}\n");
  auto end = waitForEnd();
  EXPECT_EQ(end.Phase, "ready");
  EXPECT_EQ(end.Detail, "작업을 취소했어요.");
  EXPECT_FALSE(fs::exists(build / ".kestro-forge-complete.json"));
  EXPECT_FALSE(fs::exists(gameDir("quick-forge-1.20.1") / ".kestro-install.json"));
  auto pid = fileContent(build / "standin-installer-record.txt");
  // Cuts the number out of the record: the 4 skips "pid=", and the next line drops everything from
  // the line break on, so "pid=4711\n" gives "4711".
  pid = pid.substr(pid.find("pid=") + 4);
  pid = pid.substr(0, pid.find('\n'));
  EXPECT_FALSE(processRuns(std::stoll(pid))) << "the installer still runs";

  // The next install runs the installer again, and finishes.
  fs::remove(build / "standin-installer-hang.txt");
  start(R"({"action":"install","id":"quick-forge-1.20.1"})");
  end = waitForEnd();
  EXPECT_EQ(end.Detail, "설치를 완료했어요.");
  EXPECT_TRUE(fs::exists(build / ".kestro-forge-complete.json"));
}

// Whether a version knows the quick-play option decides whether a saved server can be joined at
// once; a false yes starts the game with an option it rejects.
// "게임 종료" ends a hung game that ignores SIGTERM, and one whose helper ignores it; the job
// ends as the player's stop: no crash analysis, even with a failure in the game's log, and no
// report saved.
TEST_F(GameJob, GameStopEndsAHungGameAndTheHelperItStartedAsAStopNotACrash) {
  signIn();
  // With no game running there is nothing to stop, and the action says so instead of reporting
  // success.
  EXPECT_EQ(post(R"({"action":"game-stop"})").body, "{\"error\":\"종료할 게임이 없어요.\"}\n");
  struct stopCase {
    std::string name;
    std::string knob;
    // The text written into the switch file. It is empty for the game that ignores the signal;
    // further down, text in it also means that a helper will start and that its process id is to
    // be awaited.
    std::string content;
  };
  std::vector<stopCase> cases;
#ifdef _WIN32
  // The helper is the runtime's own java.exe, as games start one; the game's job object is what
  // ends it. Windows has no signal a game could ignore: the job ends every process of it.
  auto found = findProfile(test.owner.paths(), "vanilla");
  ASSERT_TRUE(found) << found.error().text;
  auto host = test.owner.jobHost();
  auto plan =
      planGame(planningHost{host.http, host.paths, host.platform, host.osVersion}, jobContext{}, *found);
  ASSERT_TRUE(plan) << plan.error().text;
  cases.push_back(
      {"the game started a helper", "standin-child.txt",
       utf8Path(plan->java.parent_path() / "java.exe") + "\n-cp\n.\nkestro.standin.Helper\nhelper-pid\n"});
#else
  cases.push_back({"the game ignores SIGTERM", "standin-ignore-term.txt", ""});
  // The shell ignores SIGTERM, and sleep inherits that through exec, which also keeps the process
  // id. The id is written to helper.part and then renamed, so helper-pid appears only once it is
  // complete.
  cases.push_back(
      {"the game started a helper", "standin-child.txt",
       "/bin/sh\n-c\ntrap '' TERM; echo $$ > helper.part && mv helper.part helper-pid && exec sleep 300\n"});
#endif
  for (const stopCase& stop : cases) {
    SCOPED_TRACE(stop.name);
    // Clears what the case before left, so that each case runs with its own switch and the wait
    // below cannot find an old process id. Removing a file that is not there is no error.
    fs::remove(gameDir("vanilla") / "standin-ignore-term.txt");
    fs::remove(gameDir("vanilla") / "standin-child.txt");
    fs::remove(gameDir("vanilla") / "helper-pid");
    prepare("vanilla", "standin-hold.txt", "");
    // The same line makes a failed game a crash in
    // AFailedGameIsAnalysedWhenItLeftALogAndPointsAtTheLaunchLogOtherwise. Here it must lead to no
    // analysis, because the player ended the game.
    prepare("vanilla", "standin-log.txt", "[main/ERROR]: java.lang.OutOfMemoryError: Java heap space\n");
    prepare("vanilla", stop.knob, stop.content);
    // A record from the case before would end the wait below at once and give the id of a process
    // that is already gone.
    fs::remove(gameDir("vanilla") / "standin-record.txt");
    start(R"({"action":"play","id":"vanilla"})");
    waitForPhase("running");
    // This file exists while a game runs and is gone after the stop; it is also what is left
    // behind for the next launcher when one quits during a game.
    EXPECT_TRUE(fs::exists(data.path() / "running-game.json"));
    // The stand-in records its start once its knobs are in place.
    const fs::path recorded =
        gameDir("vanilla") / (stop.content.empty() ? "standin-record.txt" : "helper-pid");
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(recorded) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    std::string helperPid;
    if (!stop.content.empty()) {
      // Keeps the first line, since echo ends the id with a line break. Without a break, find
      // gives npos and substr keeps the whole text.
      helperPid = fileContent(recorded).substr(0, fileContent(recorded).find('\n'));
      ASSERT_FALSE(helperPid.empty()) << fileContent(gameDir("vanilla") / "standin-child.log");
    }
    const std::string gamePid = record("vanilla").one("pid=");
    EXPECT_EQ(post(R"({"action":"game-stop"})").body, "{\"message\":\"게임을 종료하는 중이에요.\"}\n");
    auto end = waitForEnd();
    EXPECT_EQ(end.Phase, "ready");
    EXPECT_EQ(end.Detail, gameStoppedText);
    EXPECT_FALSE(fs::exists(data.path() / "crash-analysis" / "vanilla.json"));
    EXPECT_FALSE(fs::exists(data.path() / "running-game.json"));
    for (const std::string& pid : {gamePid, helperPid}) {
      if (pid.empty()) continue;
      // Waits up to 30 seconds, 3000 times 10 ms, and goes on as soon as the process is gone. The
      // helper's id is empty in the case without one and is skipped above.
      for (int wait = 0; wait < 3000 && processRuns(std::stoll(pid)); ++wait)
        std::this_thread::sleep_for(10ms);
      EXPECT_FALSE(processRuns(std::stoll(pid)))
          << (pid == gamePid ? "the game" : "the game's helper") << " outlived the stop";
      // Ends a process that survived although it should not have, so that a failed test leaves
      // nothing running on the machine.
      if (processRuns(std::stoll(pid))) endProcess(std::stoll(pid));
    }
  }
  fs::remove(gameDir("vanilla") / "standin-hold.txt");
}

// Laptops run Java on the integrated GPU unless the program is marked; the mark is set before
// every start unless the player turned it off, and then whatever is there stays.
TEST_F(GameJob, TheGameIsMarkedForTheHighPerformanceGPUUnlessThePlayerTurnedItOff) {
  signIn();
  auto found = findProfile(test.owner.paths(), "vanilla");
  ASSERT_TRUE(found) << found.error().text;
  auto host = test.owner.jobHost();
  // Planned only to learn which Java program the game will use, since the preference is read and
  // written for that program's path.
  auto plan =
      planGame(planningHost{host.http, host.paths, host.platform, host.osVersion}, jobContext{}, *found);
  ASSERT_TRUE(plan) << plan.error().text;
  struct gpuCase {
    std::string name;
    std::optional<bool> setting;  // nothing: no settings file
    // The preference stored for that Java before the start and expected after the game; nothing
    // means that there is no entry. Both are used on Windows only.
    std::optional<std::string> before;
    std::optional<std::string> after;
  };
  // With the setting on, only the GPU's own entry changes:
  // "SwapEffectUpgradeEnable=1;GpuPreference=1;" keeps its first part and ends in
  // "GpuPreference=2;". With it off, before and after are the same.
  const std::vector<gpuCase> cases{
      {"on by default, nothing there yet", std::nullopt, std::nullopt, "GpuPreference=2;"},
      {"on, the system's other entries kept", true, "SwapEffectUpgradeEnable=1;GpuPreference=1;",
       "SwapEffectUpgradeEnable=1;GpuPreference=2;"},
      {"off, nothing there", false, std::nullopt, std::nullopt},
      {"off, the player's own choice stays", false, "GpuPreference=1;", "GpuPreference=1;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the settings of the case before would stay in force and the default could not
    // be tested.
    fs::remove(test.owner.paths().settingsFile());
    if (c.setting)
      ASSERT_TRUE(
          writeLauncherSettings(test.owner.paths(), launcherSettings{.HighPerformanceGPU = *c.setting}));
#ifdef _WIN32
    setUserGpuPreference(plan->java, c.before);
#endif
    // Runs on every system, so elsewhere than on Windows the test still shows that either setting
    // leaves the game able to start and end normally.
    start(R"({"action":"play","id":"vanilla"})");
    auto end = waitForEnd();
    EXPECT_EQ(end.Detail, "게임을 종료했어요.");
#ifdef _WIN32
    EXPECT_EQ(userGpuPreference(plan->java), c.after);
    // The preference belongs to the user's system settings and not to the test's folder, so it
    // would outlive the test unless it is taken out after each case.
    setUserGpuPreference(plan->java, std::nullopt);
#endif
  }
}

// Every game's time joins the profile's play time, kept from before, and the last played time
// moves on with each game.
TEST_F(GameJob, PlayTimeAddsUpAcrossGames) {
  signIn();
  const timePoint longAgo = parseRFC3339("2026-01-01T00:00:00Z").value();
  fs::create_directories(data.path() / "play-time");
  // An hour already played, with a date long past, so that a lost total and a date that did not
  // move would both be noticed.
  ASSERT_TRUE(writeJSON(data.path() / "play-time" / "vanilla.json", playTimeRecord{3600, longAgo}));
  long long before = 3600;
  timePoint last = longAgo;
  for (int game = 0; game < 2; ++game) {
    // Rounded down to a whole second, so that a last played time stored without its fraction still
    // does not lie before it.
    const auto started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    start(R"({"action":"play","id":"vanilla"})");
    EXPECT_EQ(waitForEnd().Detail, "게임을 종료했어요.");
    const auto ended = std::chrono::system_clock::now();
    auto played = readPlayTime(test.owner.paths(), "vanilla");
    ASSERT_TRUE(played);
    EXPECT_GE(played->Seconds, before);
    // The game cannot have lasted longer than the test's own measure around it, rounded up. If 2.3
    // seconds pass here, at most 3 may be added.
    EXPECT_LE(played->Seconds, before + std::chrono::ceil<std::chrono::seconds>(ended - started).count());
    EXPECT_GE(played->LastPlayed, started);
    EXPECT_GE(played->LastPlayed, last);
    // The next round is measured against this game's result, so the totals have to build on each
    // other.
    before = played->Seconds;
    last = played->LastPlayed;
  }
  // Another profile's time is its own.
  EXPECT_FALSE(readPlayTime(test.owner.paths(), "client"));
}

// A launcher that quits while its game runs, as the player agreed, ends and leaves the game
// running with its output still in the launch log; the next launcher on the data folder shows
// the game running, refuses a second start, and counts its time once it ends.
TEST_F(GameJob, AGameLeftRunningAtQuitIsShownRunningByTheNextLauncherUntilItEnds) {
  prepare("vanilla", "standin-hold.txt", "");
  // Has the game go on writing to its output while it is held, which the check on the growing log
  // further down relies on.
  prepare("vanilla", "standin-ticks.txt", "");
  // A second launcher on the fixture's data folder, kept by pointer so that it can be ended in the
  // middle of the test. SetUp configured only the fixture's own launcher, so the platform and the
  // official folder are set here again.
  auto first = std::make_unique<testLauncher>(data.path(), fake.settings());
  first->owner.platform = currentPlatform();
  first->owner.minecraft = data.minecraft();
  signInOn(*first);
  ASSERT_EQ(postTo(*first, R"({"action":"play","id":"vanilla"})").status, 200);
  auto deadline = std::chrono::steady_clock::now() + 90s;
  while (first->owner.game.view().Phase != "running" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  ASSERT_EQ(first->owner.game.view().Phase, "running");
  // The same action is refused without the flag and accepted with it, so a game is left running
  // only when the request says so.
  EXPECT_EQ(postTo(*first, R"({"action":"quit"})").body,
            "{\"error\":\"게임 또는 다운로드가 끝난 뒤 런처를 닫아 주세요.\"}\n");
  EXPECT_EQ(postTo(*first, R"({"action":"quit","leaveGameRunning":true})").body,
            "{\"message\":\"Ulvo 클라이언트를 종료했어요.\"}\n");
  first.reset();  // the launcher ends; were it waiting for its game, this would never return

  const fs::path launchLog = gameDir("vanilla") / "kestro-launch.log";
  // Measured once the launcher is gone, so any growth after this comes from the game itself.
  const auto written = fs::file_size(launchLog);
  deadline = std::chrono::steady_clock::now() + 60s;
  while (fs::file_size(launchLog) == written && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_GT(fs::file_size(launchLog), written) << "the game stopped writing its log";
  ASSERT_TRUE(fs::exists(data.path() / "running-game.json"));

  // The fixture's launcher was built before this game started, so it is told here to look for a
  // running game. What it needs is on disk in the shared data folder.
  adoptRunningGame(test.owner.jobHost());
  EXPECT_EQ(test.owner.game.view(), (gameProgress{"vanilla", "running", "Minecraft가 실행 중이에요.", 0, 0}));
  // The account is there before the next start, so that the refusal below can only be about the
  // running game.
  signIn();
  EXPECT_EQ(post(R"({"action":"play","id":"vanilla"})").body,
            "{\"error\":\"다른 게임 또는 다운로드가 진행 중이에요.\"}\n");
  fs::remove(gameDir("vanilla") / "standin-hold.txt");
  auto end = waitForEnd();
  EXPECT_EQ(end.Phase, "ready");
  EXPECT_EQ(end.Detail, "게임을 종료했어요.");
  EXPECT_FALSE(fs::exists(data.path() / "running-game.json"));
  // The first launcher was gone before the game ended, so this time was written by the launcher
  // that took the game over.
  EXPECT_TRUE(readPlayTime(test.owner.paths(), "vanilla"));
}

TEST(GameJobQuickPlay, OnlyAWholeArgumentNamesTheOptionWhateverItsRules) {
  const jsonValue featureRule =
      jsonValue::parse(R"([{"action":"allow","features":{"is_quick_play_multiplayer":true}}])");
  struct quickPlayCase {
    std::string name;
    std::vector<jsonValue> game;
    // Whether knowsQuickPlay has to find the option in these arguments.
    bool knows;
  };
  // The cases that are found show that neither a rule nor the letter case of the keys matters, and
  // that a value may be a single text or a list. The others hold something close, such as a longer
  // option, the option inside another text, the placeholder or a feature's name, or a null that
  // has to be passed over.
  const std::vector<quickPlayCase> cases{
      {"a plain argument", {"--username", "${auth_player_name}", "--quickPlayMultiplayer"}, true},
      {"a list behind a feature rule",
       {"--username",
        jsonValue{{"rules", featureRule},
                  {"value", jsonValue::array({"--quickPlayMultiplayer", "${quickPlayMultiplayer}"})}}},
       true},
      {"a single value behind a rule that never holds here",
       {jsonValue{{"rules", jsonValue::parse(R"([{"action":"allow","os":{"name":"no-such-system"}}])")},
                  {"value", "--quickPlayMultiplayer"}}},
       true},
      {"keys in another letter case",
       {jsonValue{{"Rules", featureRule}, {"VALUE", jsonValue::array({"--quickPlayMultiplayer"})}}},
       true},
      {"a longer option", {"--quickPlayMultiplayerServer", "mc.example.com"}, false},
      {"inside another argument's text", {"-Dlauncher.hint=--quickPlayMultiplayer", "--demo"}, false},
      {"the placeholder and the other quick-play options",
       {jsonValue{{"rules", featureRule},
                  {"value", jsonValue::array({"--quickPlaySingleplayer", "${quickPlayMultiplayer}"})}}},
       false},
      {"only the rule's feature mentions it",
       {jsonValue{
           {"rules", jsonValue::parse(R"([{"action":"allow","features":{"--quickPlayMultiplayer":true}}])")},
           {"value", jsonValue::array({"--demo"})}}},
       false},
      {"a list with a null item",
       {jsonValue{{"rules", featureRule}, {"value", jsonValue::array({nullptr, "--quickPlayRealms"})}}},
       false},
      {"no arguments", {}, false},
  };
  for (const auto& c : cases) {
    gameArguments arguments;
    // Only the game's arguments are filled in; the quick-play option is looked for among these.
    arguments.Game = c.game;
    EXPECT_EQ(knowsQuickPlay(arguments), c.knows) << c.name;
  }

  // The official documents: 1.21.11 carries the option behind its feature rule, 1.8.9 only the
  // single-line form.
  for (const auto& [id, knows] :
       std::vector<std::pair<std::string, bool>>{{"1.21.11", true}, {"1.8.9", false}}) {
    gameMetadata meta;
    ASSERT_TRUE(fromJSON(versionFixture(id), meta)) << id;
    // Has to run between reading the document and the search, so that a version with a single line
    // of arguments is searched in the same form as one with a list.
    ASSERT_TRUE(normalizeArguments(meta)) << id;
    EXPECT_EQ(knowsQuickPlay(meta.Arguments), knows) << id;
  }
}

}  // namespace
}  // namespace kestro
