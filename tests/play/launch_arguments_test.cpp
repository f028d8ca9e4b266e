/*
 * Checks how a launch plan becomes the Java command line: placeholders and rules first, then the
 * whole argument list, the memory and client options, and the arguments that join a server at
 * start. planUnder builds a plan from fixed paths under a data root, and arguments combines it
 * with the data paths, platform, profile and account. VersionDocument swaps in metadata decoded
 * from real version documents but keeps the plan's paths. Platform and OS version are plain
 * parameters, so one build can check the forms of both systems. Server lookups go through
 * resolvers the tests supply.
 */
#include "play/launch_arguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "base/utf8_path.h"
#include "test_folder.h"

// Cases written with Linux data paths: a Windows build joins paths with '\\', which the Linux
// launcher never does, so they hold only where they describe the build under test. The Windows
// forms are checked by the cases written with Windows paths, on every build.
#ifdef _WIN32
#define KESTRO_SKIP_LINUX_PATHS_ON_WINDOWS() \
  GTEST_SKIP() << "written with Linux paths, which this Windows build joins with '\\'"
#else
// Outside Windows the macro still expands to an expression, so a call with its semicolon stays a
// valid statement. GTEST_SKIP returns from the test, so the macro has to come before any Linux
// path is used.
#define KESTRO_SKIP_LINUX_PATHS_ON_WINDOWS() static_cast<void>(0)
#endif

namespace kestro {
namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

// The literals are UTF-8. An fs::path built straight from a narrow string would be read in the
// active code page on Windows and garble the Hangul folder name, so the tests build their paths
// through this conversion.
fs::path pathOf(std::string_view text) { return pathFromUTF8(text); }

std::vector<jsonValue> elementsFrom(const std::string& json) {
  return jsonValue::parse(json).get<std::vector<jsonValue>>();
}

// A data directory in a user folder with Hangul and a space, as many of our players have.
const std::string windowsRoot = "C:\\Users\\김 민수\\AppData\\Roaming\\KestroLauncher";
const std::string linuxRoot = "/home/김 민수/.local/share/KestroLauncher";

dataPaths windowsPaths() {
  return {pathOf(windowsRoot), pathOf("C:\\Users\\김 민수\\AppData\\Roaming\\.minecraft")};
}
dataPaths linuxPaths() { return {pathOf(linuxRoot), pathOf("/home/김 민수/.minecraft")}; }

// The values differ from each other, so a swapped field shows up in the expected lists. The access
// token and player ID also reappear joined, as the value of ${auth_session}.
const gameAccount player{.ClientID = "client-id",
                         .PlayerID = "0123456789abcdef0123456789abcdef",
                         .XUID = "2535400000000001",
                         .Name = "Steve",
                         .Access = "access-token",
                         .Refresh = "",
                         .Expires = {}};

// A vanilla version the launcher has neither a Fabric client nor a runtime agent for.
const profile plainVanilla{"p1", "P1", "1.20.1", "vanilla", 4};

// A plan laid out as planning lays it out under root, with the separators of the platform.
gamePlan planUnder(const std::string& root, const hostPlatform& platform) {
  const std::string s = platform.osName == "windows" ? "\\" : "/";
  gamePlan plan;
  plan.meta.MainClass = "net.minecraft.client.main.Main";
  plan.meta.AssetIndex.ID = "5";
  plan.meta.Logging.Client.Argument = "-Dlog4j.configurationFile=${path}";
  // Both jars lie under root, two levels up from the game folder root/instances/p1, so the first
  // one becomes "..\..\game-cache\libraries\a.jar" on Windows. The natives folder below is written
  // for p1 as well and does not follow the profile a test passes.
  plan.classpath = {pathOf(root + s + "game-cache" + s + "libraries" + s + "a.jar"),
                    pathOf(root + s + "game-cache" + s + "versions" + s + "1.20.1" + s + "1.20.1.jar")};
  plan.nativeDir = pathOf(root + s + "instances" + s + "p1" + s + ".kestro-natives");
  plan.assetsDir = pathOf(root + s + "game-cache" + s + "assets");
  plan.librariesDir = pathOf(root + s + "game-cache" + s + "libraries");
  plan.loggingPath =
      pathOf(root + s + "game-cache" + s + "assets" + s + "log_configs" + s + "client-1.12.xml");
  plan.argumentsList.JVM =
      elementsFrom(R"(["-Djava.library.path=${natives_directory}", "-cp", "${classpath}"])");
  plan.argumentsList.Game = elementsFrom(R"(["--version", "${version_name}"])");
  return plan;
}

// Every placeholder the launcher fills in, one per argument, in table order.
const char* everyPlaceholder = R"([
  "${auth_player_name}", "${auth_uuid}", "${auth_access_token}", "${auth_session}", "${clientid}",
  "${auth_xuid}", "${user_type}", "${user_properties}", "${version_name}", "${version_type}",
  "${game_directory}", "${assets_root}", "${game_assets}", "${assets_index_name}", "${natives_directory}",
  "${launcher_name}", "${launcher_version}", "${library_directory}", "${classpath_separator}", "${classpath}",
  "${resolution_width}"])";

// Values pair by position with everyPlaceholder, so a placeholder added to one must be added at
// the same place in the other. ${assets_root} and ${game_assets} share one folder because the plan
// has no virtual assets. ${resolution_width} has no value in the launcher's table and must come
// out as written.
strings placeholderValues(const std::string& root, const std::string& s, const std::string& separator,
                          const std::string& classpath) {
  const std::string game = root + s + "instances" + s + "p1";
  const std::string assets = root + s + "game-cache" + s + "assets";
  return {"Steve",
          "0123456789abcdef0123456789abcdef",
          "access-token",
          "token:access-token:0123456789abcdef0123456789abcdef",
          "client-id",
          "2535400000000001",
          "msa",
          "{}",
          "1.20.1",
          "release",
          game,
          assets,
          assets,
          "5",
          game + s + ".kestro-natives",
          "kestro-launcher",
          "0.8.7",
          root + s + "game-cache" + s + "libraries",
          separator,
          classpath,
          "${resolution_width}"};
}

result<strings> format(const std::string& elements, const substitutionTable& table,
                       const hostPlatform& platform = windowsPlatform(),
                       std::string_view osVersion = "10.0.19045") {
  return formatArguments(elementsFrom(elements), table, platform, osVersion);
}

TEST(FormatArguments, SubstitutesInOnePassFromLeftToRight) {
  // "${first}" is replaced by a key that comes later in the table: replacing key after key would
  // expand it a second time.
  const substitutionTable table{{"${first}", "${second}"}, {"${second}", "2"}, {"${name}", "Steve"}};
  struct substitutionCase {
    std::string text, expected;
  };
  // Inserted values are not read again. In "${${name}}" no key matches at the first "${", so those
  // characters are copied and the inner key is then replaced, giving "${Steve}". An unknown or
  // unclosed placeholder stays as written, and an empty argument stays in the list as an empty
  // string.
  const std::vector<substitutionCase> cases{
      {"${first}${second}", "${second}2"},
      {"--user=${name} --again=${name}", "--user=Steve --again=Steve"},
      {"${unknown} ${name}", "${unknown} Steve"},
      {"${${name}}", "${Steve}"},
      {"${name", "${name"},
      {"", ""},
  };
  for (const auto& testCase : cases) {
    auto formatted = formatArguments({jsonValue(testCase.text)}, table, windowsPlatform(), "10.0.19045");
    ASSERT_TRUE(formatted) << testCase.text;
    EXPECT_EQ(*formatted, strings{testCase.expected}) << testCase.text;
  }
}

TEST(FormatArguments, KeepsElementsTheirRulesAllowOnThePlatform) {
  // Missing or empty rules let an element through. Features count as off, so asking for
  // is_demo_user true drops "--demo", while asking for has_custom_resolution false keeps its
  // value. The version pattern can still refuse a matching OS name, as 6.1.7601 shows below. A
  // value is one string or a list whose strings are added in order, and a null inside such a list
  // is skipped.
  const std::string elements = R"([
    "-first",
    {"rules": [{"action": "allow", "os": {"name": "windows"}}], "value": "-windows-${x}"},
    {"rules": [{"action": "allow", "os": {"name": "linux"}}], "value": ["-linux-a", "-linux-${x}"]},
    {"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": ["-XstartOnFirstThread"]},
    {"rules": [{"action": "allow", "os": {"arch": "x86"}}], "value": "-Xss1M"},
    {"rules": [{"action": "allow", "os": {"name": "windows", "version": "^10\\."}}], "value": "-windows-10"},
    {"rules": [{"action": "allow", "features": {"is_demo_user": true}}], "value": "--demo"},
    {"rules": [{"action": "allow", "features": {"has_custom_resolution": false}}], "value": "--no-feature"},
    {"value": ["-a", "-${x}"]},
    {"rules": [], "value": "-empty-rules"},
    {"value": ["-before-null", null]},
    "-last"])";
  const substitutionTable table{{"${x}", "X"}};

  auto onWindows = format(elements, table, windowsPlatform(), "10.0.19045");
  ASSERT_TRUE(onWindows) << onWindows.error().text;
  EXPECT_EQ(*onWindows, (strings{"-first", "-windows-X", "-windows-10", "--no-feature", "-a", "-X",
                                 "-empty-rules", "-before-null", "-last"}));

  auto onOldWindows = format(elements, table, windowsPlatform(), "6.1.7601");
  ASSERT_TRUE(onOldWindows);
  EXPECT_EQ(std::count(onOldWindows->begin(), onOldWindows->end(), "-windows-10"), 0);

  auto onLinux = format(elements, table, linuxPlatform(), "6.1.0");
  ASSERT_TRUE(onLinux);
  EXPECT_EQ(*onLinux, (strings{"-first", "-linux-a", "-linux-X", "--no-feature", "-a", "-X", "-empty-rules",
                               "-before-null", "-last"}));
}

// One bad element makes the call return an error, not a shortened list: in the row ending in 7,
// two good elements come first and still nothing is returned. A null is refused as an element and
// as a whole value, though it is skipped inside a value list. An element that applies must have a
// value.
TEST(FormatArguments, AnElementOfAnotherShapeFailsTheWholeList) {
  for (const std::string bad : {
           R"([5])",
           R"([true])",
           R"([["-a"]])",
           R"([{"rules": "allow", "value": "-a"}])",
           R"([{"rules": [{"action": 1}], "value": "-a"}])",
           R"([{"value": 5}])",
           R"([{"value": {"a": "b"}}])",
           R"([{"value": ["-a", 5]}])",
           R"(["-good", {"value": ["-good"]}, 7])",
           R"([null])",
           R"([{"value": null}])",
           R"([{"rules": [{"action": "allow"}]}])",
           R"([{}])",
       }) {
    auto formatted = format(bad, {});
    ASSERT_FALSE(formatted) << bad;
    EXPECT_TRUE(formatted.error().text.starts_with("json: cannot unmarshal")) << formatted.error().text;
  }
  // Rules are judged before the value is read: an element that does not apply is dropped whole.
  auto skipped = format(R"([{"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": 5},
                            {"rules": [{"action": "allow", "os": {"name": "osx"}}]}])",
                        {});
  ASSERT_TRUE(skipped) << skipped.error().text;
  EXPECT_TRUE(skipped->empty());
}

TEST(Arguments, ComeInLaunchOrderWithEveryPlaceholderFilledOnWindows) {
  auto plan = planUnder(windowsRoot, windowsPlatform());
  // A library on another drive cannot be reached from the game folder by a relative path.
  plan.classpath.insert(plan.classpath.begin() + 1, pathOf("D:\\libs\\b.jar"));
  plan.argumentsList.Game = elementsFrom(everyPlaceholder);

  auto launched = arguments(plan, windowsPaths(), windowsPlatform(), "10.0.19045", plainVanilla, player);
  ASSERT_TRUE(launched) << launched.error().text;

  const std::string classpath =
      "..\\..\\game-cache\\libraries\\a.jar;D:\\libs\\b.jar;..\\..\\game-cache\\versions\\1.20.1\\1.20.1.jar";
  // The order is memory options, JVM list, logging option, main class, game list. Java hands
  // whatever follows the main class to the program, so a JVM option placed later would reach the
  // game and have no effect on the JVM.
  strings expected{
      "-Xms1G",
      "-Xmx4G",
      "-Djava.library.path=" + windowsRoot + "\\instances\\p1\\.kestro-natives",
      "-cp",
      classpath,
      "-Dlog4j.configurationFile=" + windowsRoot + "\\game-cache\\assets\\log_configs\\client-1.12.xml",
      "net.minecraft.client.main.Main"};
  auto values = placeholderValues(windowsRoot, "\\", ";", classpath);
  expected.insert(expected.end(), values.begin(), values.end());
  EXPECT_EQ(*launched, expected);
}

TEST(Arguments, UseTheLinuxSeparatorsAndPathsOnLinux) {
  KESTRO_SKIP_LINUX_PATHS_ON_WINDOWS();
  auto plan = planUnder(linuxRoot, linuxPlatform());
  plan.argumentsList.Game = elementsFrom(everyPlaceholder);

  auto launched = arguments(plan, linuxPaths(), linuxPlatform(), "6.1.0", plainVanilla, player);
  ASSERT_TRUE(launched) << launched.error().text;

  const std::string classpath =
      "../../game-cache/libraries/a.jar:../../game-cache/versions/1.20.1/1.20.1.jar";
  strings expected{
      "-Xms1G",
      "-Xmx4G",
      "-Djava.library.path=" + linuxRoot + "/instances/p1/.kestro-natives",
      "-cp",
      classpath,
      "-Dlog4j.configurationFile=" + linuxRoot + "/game-cache/assets/log_configs/client-1.12.xml",
      "net.minecraft.client.main.Main"};
  auto values = placeholderValues(linuxRoot, "/", ":", classpath);
  expected.insert(expected.end(), values.begin(), values.end());
  EXPECT_EQ(*launched, expected);
}

TEST(Arguments, WithoutALoggingFileTheMainClassFollowsTheJVMPart) {
  auto plan = planUnder(windowsRoot, windowsPlatform());
  plan.loggingPath.clear();
  auto launched = arguments(plan, windowsPaths(), windowsPlatform(), "10.0.19045", plainVanilla, player);
  ASSERT_TRUE(launched);
  // ASSERT stops here because the indexes below would read past the end of a shorter list. The
  // eight are two memory options, three JVM elements, the main class and two game elements; with a
  // logging file, index 5 would hold its option and the main class would move to 6.
  ASSERT_EQ(launched->size(), 8u);
  EXPECT_EQ((*launched)[4],
            "..\\..\\game-cache\\libraries\\a.jar;..\\..\\game-cache\\versions\\1.20.1\\1.20.1.jar");
  EXPECT_EQ((*launched)[5], "net.minecraft.client.main.Main");
}

TEST(Arguments, UserTypeFollowsTheBaseVersionAndVersionNameTheLoaderLayer) {
  struct identityCase {
    std::string baseSingleLine;  // the base version's own single-line arguments
    std::string runtimeVersion;
    std::string userType, versionName;
  };
  // Any text in the base version's single line gives mojang and none gives msa; the loader rows
  // show that runtimeVersion does not change this. A runtimeVersion that is set replaces the
  // profile's 1.20.1 in ${version_name}.
  const std::vector<identityCase> cases{
      {"", "", "msa", "1.20.1"},
      {"--username ${auth_player_name}", "", "mojang", "1.20.1"},
      // A loader layer brings its own arguments and version id; the user type stays the base's.
      {"", "fabric-loader-0.16.10-1.20.1", "msa", "fabric-loader-0.16.10-1.20.1"},
      {"--username ${auth_player_name}", "fabric-loader-0.16.10-1.20.1", "mojang",
       "fabric-loader-0.16.10-1.20.1"},
  };
  for (const auto& testCase : cases) {
    auto plan = planUnder(windowsRoot, windowsPlatform());
    // The single line is set only on the metadata and is not turned into the game list, which is
    // replaced below, so the user type has to be derived from the metadata itself.
    plan.meta.MinecraftArguments = testCase.baseSingleLine;
    plan.runtimeVersion = testCase.runtimeVersion;
    plan.argumentsList.Game =
        elementsFrom(R"(["--userType", "${user_type}", "--version", "${version_name}"])");
    auto launched = arguments(plan, windowsPaths(), windowsPlatform(), "10.0.19045", plainVanilla, player);
    ASSERT_TRUE(launched);
    EXPECT_EQ(strings(launched->end() - 4, launched->end()),
              (strings{"--userType", testCase.userType, "--version", testCase.versionName}))
        << testCase.baseSingleLine << " / " << testCase.runtimeVersion;
  }
}

TEST(Arguments, VirtualAssetsLiveUnderTheirIndexName) {
  KESTRO_SKIP_LINUX_PATHS_ON_WINDOWS();
  struct assetsCase {
    hostPlatform platform;
    dataPaths paths;
    std::string root, separator;
  };
  for (const auto& testCase : {assetsCase{windowsPlatform(), windowsPaths(), windowsRoot, "\\"},
                               assetsCase{linuxPlatform(), linuxPaths(), linuxRoot, "/"}}) {
    auto plan = planUnder(testCase.root, testCase.platform);
    plan.meta.AssetIndex.ID = "pre-1.6";
    // With virtualAssets on, both asset placeholders point at a folder named after the index, so
    // "pre-1.6" gives assets/virtual/pre-1.6 under game-cache. The index name itself is still
    // passed as it is.
    plan.virtualAssets = true;
    plan.argumentsList.Game = elementsFrom(R"(["${assets_root}", "${game_assets}", "${assets_index_name}"])");
    auto launched = arguments(plan, testCase.paths, testCase.platform, "", plainVanilla, player);
    ASSERT_TRUE(launched);
    const std::string& s = testCase.separator;
    const std::string virtualRoot =
        testCase.root + s + "game-cache" + s + "assets" + s + "virtual" + s + "pre-1.6";
    EXPECT_EQ(strings(launched->end() - 3, launched->end()), (strings{virtualRoot, virtualRoot, "pre-1.6"}));
  }
}

TEST(Arguments, ADecodingErrorOfTheJVMListComesFirst) {
  auto plan = planUnder(windowsRoot, windowsPlatform());
  // Both lists are broken at once, so the error tells which one is decoded first: the number 5
  // belongs to the JVM list and the array to the game list. Removing the JVM element below lets
  // the game list's own error through.
  plan.argumentsList.JVM.push_back(jsonValue(5));
  plan.argumentsList.Game.push_back(jsonValue::array());
  auto launched = arguments(plan, windowsPaths(), windowsPlatform(), "10.0.19045", plainVanilla, player);
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().text, "json: cannot unmarshal number 5 of type object");

  plan.argumentsList.JVM.pop_back();
  launched = arguments(plan, windowsPaths(), windowsPlatform(), "10.0.19045", plainVanilla, player);
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().text, "json: cannot unmarshal array of type object");
}

// The launcher's own options for profiles with and without its client, on both platforms.
TEST(MemoryArguments, AddAtMostOneClientOption) {
  KESTRO_SKIP_LINUX_PATHS_ON_WINDOWS();
  struct memoryCase {
    profile p;
    strings windows, linux;
  };
  // The client options write even a Windows path with "/", while windowsRoot uses "\", so this
  // prefix is spelled out instead of being built from windowsRoot.
  const std::string windowsGame = "C:/Users/김 민수/AppData/Roaming/KestroLauncher/instances/";
  const std::string linuxGame = linuxRoot + "/instances/";
  // -Xms stays at 1G while -Xmx follows the profile's last number. The agent option ends in "="
  // and a version name: vanilla 1.21.11 carries the suffix "-vanilla", 26.1 stands bare. The kind
  // "client" gets the same option as Fabric with a client. The folder name comes from the
  // profile's first field, as custom-9 shows.
  const std::vector<memoryCase> cases{
      {{"p1", "P", "1.20.1", "vanilla", 4}, {"-Xms1G", "-Xmx4G"}, {"-Xms1G", "-Xmx4G"}},
      {{"p1", "P", "1.20.1", "forge", 2}, {"-Xms1G", "-Xmx2G"}, {"-Xms1G", "-Xmx2G"}},
      // Fabric on a version the launcher has no client for.
      {{"p1", "P", "1.20.1", "fabric", 4}, {"-Xms1G", "-Xmx4G"}, {"-Xms1G", "-Xmx4G"}},
      {{"p1", "P", "1.21.11", "vanilla", 6},
       {"-Xms1G", "-Xmx6G", "-javaagent:" + windowsGame + "p1/.ulvo/ulvo-runtime.jar=1.21.11-vanilla"},
       {"-Xms1G", "-Xmx6G", "-javaagent:" + linuxGame + "p1/.ulvo/ulvo-runtime.jar=1.21.11-vanilla"}},
      {{"custom-9", "P", "26.1", "forge", 8},
       {"-Xms1G", "-Xmx8G", "-javaagent:" + windowsGame + "custom-9/.ulvo/ulvo-runtime.jar=26.1"},
       {"-Xms1G", "-Xmx8G", "-javaagent:" + linuxGame + "custom-9/.ulvo/ulvo-runtime.jar=26.1"}},
      // Fabric with the launcher's client loads the runtime folder, never the agent, even on a
      // version the agent knows.
      {{"p1", "P", "1.21.9", "fabric", 4},
       {"-Xms1G", "-Xmx4G", "-Dfabric.addMods=" + windowsGame + "p1/kestro-client-runtime"},
       {"-Xms1G", "-Xmx4G", "-Dfabric.addMods=" + linuxGame + "p1/kestro-client-runtime"}},
      {{"client", "P", "1.21.11", "client", 4},
       {"-Xms1G", "-Xmx4G", "-Dfabric.addMods=" + windowsGame + "client/kestro-client-runtime"},
       {"-Xms1G", "-Xmx4G", "-Dfabric.addMods=" + linuxGame + "client/kestro-client-runtime"}},
      {{"p1", "P", "26.2", "fabric", 12},
       {"-Xms1G", "-Xmx12G", "-Dfabric.addMods=" + windowsGame + "p1/kestro-client-runtime"},
       {"-Xms1G", "-Xmx12G", "-Dfabric.addMods=" + linuxGame + "p1/kestro-client-runtime"}},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(memoryArguments(windowsPaths(), windowsPlatform(), testCase.p), testCase.windows)
        << testCase.p.Game << " " << testCase.p.Kind;
    EXPECT_EQ(memoryArguments(linuxPaths(), linuxPlatform(), testCase.p), testCase.linux)
        << testCase.p.Game << " " << testCase.p.Kind;
  }
}

// On Linux "/srv/a\b" ends in one folder named "a\b", so rewriting the backslash would point the
// option at another folder. On Windows the mixed "D:\games/kestro" comes out with "/" throughout.
// The second data path is left empty because the option does not depend on it.
TEST(MemoryArguments, ABackslashIsAPathSeparatorOnlyOnWindows) {
  KESTRO_SKIP_LINUX_PATHS_ON_WINDOWS();
  const profile fabric{"p1", "P", "1.21.9", "fabric", 4};
  EXPECT_EQ(memoryArguments({pathOf("/srv/a\\b"), {}}, linuxPlatform(), fabric).back(),
            "-Dfabric.addMods=/srv/a\\b/instances/p1/kestro-client-runtime");
  EXPECT_EQ(memoryArguments({pathOf("D:\\games/kestro"), {}}, windowsPlatform(), fabric).back(),
            "-Dfabric.addMods=D:/games/kestro/instances/p1/kestro-client-runtime");
}

// The result is a single line, not a list. The client option carries a path that may hold a space,
// as "김 민수" does, and the quotes keep it one argument when the line is split. Without a client
// option there are no quotes at all.
TEST(OfficialArguments, QuoteOnlyTheClientOption) {
  EXPECT_EQ(officialArguments(windowsPaths(), windowsPlatform(), plainVanilla), "-Xms1G -Xmx4G");
  EXPECT_EQ(officialArguments(windowsPaths(), windowsPlatform(), {"p1", "P", "1.21.9", "fabric", 4}),
            "-Xms1G -Xmx4G \"-Dfabric.addMods=C:/Users/김 민수/AppData/Roaming/KestroLauncher/instances/p1/"
            "kestro-client-runtime\"");
  EXPECT_EQ(officialArguments(windowsPaths(), windowsPlatform(), {"p1", "P", "1.21.11", "vanilla", 3}),
            "-Xms1G -Xmx3G \"-javaagent:C:/Users/김 민수/AppData/Roaming/KestroLauncher/instances/p1/.ulvo/"
            "ulvo-runtime.jar=1.21.11-vanilla\"");
}

// Real version documents, through the same decoding and normalisation that planning uses.
class VersionDocument : public ::testing::Test {
 protected:
  // The paths stay those of planUnder, so expectations name the 1.20.1 jar even for other
  // versions. The main class, asset index, logging argument and both argument lists come from the
  // fixture named after the id.
  static gamePlan planFor(const std::string& id, const std::string& root, const hostPlatform& platform) {
    gamePlan plan = planUnder(root, platform);
    gameMetadata meta;
    // ASSERT macros return without a value and cannot be used in a function that returns a plan,
    // so a failed decode is recorded with EXPECT and the function goes on.
    EXPECT_TRUE(decodeJSON(
        fileContent(std::string(KESTRO_TEST_SOURCE_DIR) + "/fixtures/mojang/" + id + ".json"), meta));
    EXPECT_TRUE(normalizeArguments(meta));
    // The lists are copied before the metadata is moved, because after the move the content of
    // meta.Arguments can no longer be relied on.
    plan.argumentsList = meta.Arguments;
    plan.meta = std::move(meta);
    return plan;
  }
};

// The agent option belongs to the memory options and so comes ahead of the document's own JVM
// list. The asset index 29 is the document's, which shows that planUnder's 5 was replaced, while
// the classpath and logging file are still planUnder's.
TEST_F(VersionDocument, ListFormOnWindows) {
  const profile p{"p1", "P", "1.21.11", "vanilla", 4};
  auto plan = planFor("1.21.11", windowsRoot, windowsPlatform());
  auto launched = arguments(plan, windowsPaths(), windowsPlatform(), "10.0.26100", p, player);
  ASSERT_TRUE(launched) << launched.error().text;

  const std::string game = windowsRoot + "\\instances\\p1";
  const std::string natives = game + "\\.kestro-natives";
  const strings expected{
      "-Xms1G",
      "-Xmx4G",
      "-javaagent:C:/Users/김 "
      "민수/AppData/Roaming/KestroLauncher/instances/p1/.ulvo/ulvo-runtime.jar=1.21.11-vanilla",
      "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump",
      "-Djava.library.path=" + natives,
      "-Djna.tmpdir=" + natives,
      "-Dorg.lwjgl.system.SharedLibraryExtractPath=" + natives,
      "-Dio.netty.native.workdir=" + natives,
      "-Dminecraft.launcher.brand=kestro-launcher",
      "-Dminecraft.launcher.version=0.8.7",
      "-cp",
      "..\\..\\game-cache\\libraries\\a.jar;..\\..\\game-cache\\versions\\1.20.1\\1.20.1.jar",
      "-Dlog4j.configurationFile=" + windowsRoot + "\\game-cache\\assets\\log_configs\\client-1.12.xml",
      "net.minecraft.client.main.Main",
      "--username",
      "Steve",
      "--version",
      "1.21.11",
      "--gameDir",
      game,
      "--assetsDir",
      windowsRoot + "\\game-cache\\assets",
      "--assetIndex",
      "29",
      "--uuid",
      "0123456789abcdef0123456789abcdef",
      "--accessToken",
      "access-token",
      "--clientId",
      "client-id",
      "--xuid",
      "2535400000000001",
      "--versionType",
      "release"};
  EXPECT_EQ(*launched, expected);
}

// Covers the older form, where the game arguments are one line of text. planFor overwrites
// planUnder's lists, so the natives and classpath options expected here come from the normalised
// metadata. The user type is mojang because the metadata still holds that single line after
// normalising.
TEST_F(VersionDocument, SingleLineFormOnLinux) {
  KESTRO_SKIP_LINUX_PATHS_ON_WINDOWS();
  const profile p{"p1", "P", "1.8.9", "vanilla", 2};
  auto plan = planFor("1.8.9", linuxRoot, linuxPlatform());
  auto launched = arguments(plan, linuxPaths(), linuxPlatform(), "6.1.0", p, player);
  ASSERT_TRUE(launched) << launched.error().text;

  const std::string game = linuxRoot + "/instances/p1";
  const strings expected{
      "-Xms1G",
      "-Xmx2G",
      "-Djava.library.path=" + game + "/.kestro-natives",
      "-cp",
      "../../game-cache/libraries/a.jar:../../game-cache/versions/1.20.1/1.20.1.jar",
      "-Dlog4j.configurationFile=" + linuxRoot + "/game-cache/assets/log_configs/client-1.12.xml",
      "net.minecraft.client.main.Main",
      "--username",
      "Steve",
      "--version",
      "1.8.9",
      "--gameDir",
      game,
      "--assetsDir",
      linuxRoot + "/game-cache/assets",
      "--assetIndex",
      "1.8",
      "--uuid",
      "0123456789abcdef0123456789abcdef",
      "--accessToken",
      "access-token",
      "--userProperties",
      "{}",
      "--userType",
      "mojang"};
  EXPECT_EQ(*launched, expected);
}

TEST_F(VersionDocument, NewestListFormTakesOnlyTheJVMAndGameLists) {
  const profile p{"p1", "P", "26.2", "vanilla", 4};
  auto plan = planFor("26.2", windowsRoot, windowsPlatform());
  auto launched = arguments(plan, windowsPaths(), windowsPlatform(), "10.0.26100", p, player);
  ASSERT_TRUE(launched) << launched.error().text;

  // The document adds subfolders such as "/java" after the placeholder. Substitution leaves that
  // slash alone, so the expected Windows path ends in "\.kestro-natives/java".
  const std::string natives = windowsRoot + "\\instances\\p1\\.kestro-natives";
  // The document's own heap and collector suggestions are not ours to pass on.
  EXPECT_EQ(
      strings(launched->begin() + 2, launched->begin() + 14),
      (strings{"-javaagent:C:/Users/김 민수/AppData/Roaming/KestroLauncher/instances/p1/.ulvo/"
               "ulvo-runtime.jar=26.2",
               "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump",
               "--sun-misc-unsafe-memory-access=allow", "--enable-native-access=ALL-UNNAMED",
               "-Djava.library.path=" + natives + "/java", "-Djna.tmpdir=" + natives + "/jna",
               "-Dorg.lwjgl.system.SharedLibraryExtractPath=" + natives + "/lwjgl",
               "-Dio.netty.native.workdir=" + natives + "/netty",
               "-Dminecraft.launcher.brand=kestro-launcher", "-Dminecraft.launcher.version=0.8.7", "-cp",
               "..\\..\\game-cache\\libraries\\a.jar;..\\..\\game-cache\\versions\\1.20.1\\1.20.1.jar"}));
  // The memory options hold indexes 0 and 1, the slice above covers 2 to 13, and 14 is the logging
  // option. A further JVM element let through would push the main class away from 15.
  EXPECT_EQ((*launched)[15], "net.minecraft.client.main.Main");
  EXPECT_EQ((*launched)[16], "--username");
  EXPECT_EQ(launched->back(), "release");
}

// How each real version is told to join a server at start, read from its document alone.
TEST_F(VersionDocument, EachVersionJoinsAServerTheWayItsArgumentsAllow) {
  const std::vector<std::pair<std::string, serverJoinWay>> versions{
      {"1.7.10", serverJoinWay::serverOption}, {"1.8.9", serverJoinWay::serverOption},
      {"1.12.2", serverJoinWay::serverOption}, {"1.16.5", serverJoinWay::serverOption},
      {"1.20.1", serverJoinWay::quickPlay},    {"1.21.11", serverJoinWay::quickPlay},
      {"26.2", serverJoinWay::quickPlay},
  };
  // The address below has a written port, so no version needs a lookup; a call to this resolver
  // fails the test and reports the name it was asked for.
  const srvResolver unused = [](const std::string& name,
                                std::chrono::milliseconds) -> std::optional<srvTarget> {
    ADD_FAILURE() << "looked up " << name;
    return std::nullopt;
  };
  for (const auto& [id, way] : versions) {
    auto plan = planFor(id, linuxRoot, linuxPlatform());
    EXPECT_EQ(serverJoinWayOf(plan.argumentsList), way) << id;
    auto join = serverJoinArguments(plan.argumentsList, "mc.example.com:25570", unused);
    ASSERT_TRUE(join) << id << ": " << join.error().text;
    // Quick play takes the address whole, while the server option needs host and port apart, so
    // "mc.example.com:25570" is split at the colon.
    const strings expected = way == serverJoinWay::quickPlay
                                 ? strings{"--quickPlayMultiplayer", "mc.example.com:25570",
                                           "--quickPlayPath", "quickPlay/kestro.json"}
                                 : strings{"--server", "mc.example.com", "--port", "25570"};
    EXPECT_EQ(*join, expected) << id;
  }
}

struct joinCase {
  std::string name;
  std::string address;
  std::optional<srvTarget> answer;  // what DNS says about _minecraft._tcp.<host>
  strings expected;
  bool asked;  // whether the lookup is made at all
};

TEST(ServerJoin, TheServerOptionGetsTheHostAndPortTheGameListWouldConnectTo) {
  gameArguments legacy;
  legacy.Game = {"--username", "${auth_player_name}", "--version", "${version_name}"};
  // Only a host name without a port is looked up, and the answer then replaces host and port
  // together. An answer with an empty target counts as none, so its 25600 is dropped too and 25565
  // is used. The written port and IPv4 rows carry an answer on purpose: using it would change the
  // result. The brackets of an IPv6 address are removed before it is passed on.
  const std::vector<joinCase> cases{
      {"an SRV record",
       "play.example.com",
       srvTarget{"mc1.example.net", 25600},
       {"--server", "mc1.example.net", "--port", "25600"},
       true},
      {"no SRV record",
       "play.example.com",
       std::nullopt,
       {"--server", "play.example.com", "--port", "25565"},
       true},
      {"an answer without a target",
       "play.example.com",
       srvTarget{"", 25600},
       {"--server", "play.example.com", "--port", "25565"},
       true},
      {"a written port",
       "play.example.com:25570",
       srvTarget{"mc1.example.net", 25600},
       {"--server", "play.example.com", "--port", "25570"},
       false},
      {"an IPv4 address",
       "10.0.0.2",
       srvTarget{"mc1.example.net", 25600},
       {"--server", "10.0.0.2", "--port", "25565"},
       false},
      {"an IPv6 address with a port",
       "[2001:db8::1]:25570",
       std::nullopt,
       {"--server", "2001:db8::1", "--port", "25570"},
       false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    const srvResolver resolver = [&](const std::string& name, std::chrono::milliseconds) {
      // Recording each call reveals a repeated lookup as well as a missing one. The expected name
      // can be fixed because the rows that ask all use play.example.com.
      asked.push_back(name);
      return c.answer;
    };
    auto join = serverJoinArguments(legacy, c.address, resolver);
    ASSERT_TRUE(join) << c.name << ": " << join.error().text;
    EXPECT_EQ(*join, c.expected) << c.name;
    EXPECT_EQ(asked, c.asked ? strings{"_minecraft._tcp.play.example.com"} : strings{}) << c.name;
  }
}

TEST(ServerJoin, ALookupThatDoesNotAnswerInTimeFallsBackToTheHostAsWritten) {
  // The resolver answers only once the test lets it, long after the wait gave up.
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  // serverEndpoint has to return while this resolver is still blocked: release comes only after
  // the comparison, so waiting for the resolver would hang the test. The future is captured by
  // value, so the resolver can still use it if it finishes after the test has returned.
  const srvResolver stuck = [released](const std::string&,
                                       std::chrono::milliseconds) -> std::optional<srvTarget> {
    released.wait();
    return srvTarget{"mc1.example.net", 25600};
  };
  EXPECT_EQ(serverEndpoint("play.example.com", stuck, std::chrono::milliseconds(20)),
            (srvTarget{"play.example.com", 25565}));
  // Lets the blocked resolver go on; its answer comes too late to change the result compared
  // above.
  release->set_value();
}

TEST(ServerJoin, AVersionWithNeitherWayIsRefused) {
  gameArguments old;
  // The player name and session are passed by position, and this list yields neither way to join.
  // No resolver is given, since the refusal must come without a lookup. The message is compared in
  // full, so rewording it means changing the text below too.
  old.Game = {"${auth_player_name}", "${auth_session}", "--gameDir", "${game_directory}"};
  EXPECT_EQ(serverJoinWayOf(old), serverJoinWay::none);
  auto refused = serverJoinArguments(old, "mc.example.com:25570", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text,
            "이 Minecraft 버전은 서버로 바로 접속할 수 없어요. 게임의 멀티플레이 메뉴를 사용해 주세요.");
}

}  // namespace
}  // namespace kestro
