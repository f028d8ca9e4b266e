/*
 * Exercises the sets of mods a client runtime folder is filled with: looking a set up by game
 * version, planning and downloading its JARs, verifying them, and reporting their state as rows.
 * The tests up to the planning ones read the sets the program really carries and compare them with
 * a table of expected ids, versions and sizes. The fixture tests after them swap in a small set
 * and client JAR built in memory, so digests can be computed from bytes the test owns.
 * VerifyPerformance starts with the set's JARs already in the folder; InstallPerformance reuses it
 * but empties the folder and serves the JARs from an HTTPS fake. The last test reads the generated
 * compatibility JAR byte by byte.
 */
#include "content/performance.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "base/carried_files.h"
#include "base/digest.h"
#include "base/files.h"
#include "base/patterns.h"
#include "base/zip_archive.h"
#include "content/client_runtime.h"
#include "fakes/https_fake.h"
#include "little_endian.h"
#include "net/http.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// One row of the table below, compared with the ID, Name, Version and Size of a performanceMod.
// Digests and addresses are left to the tests that check their form.
struct expectedMod {
  std::string id;
  std::string name;
  std::string version;
  std::int64_t size;
};

// Every game version with a client runtime and its set, as published: ids in load order with
// the sizes of the exact files.
const std::map<std::string, std::vector<expectedMod>>& expectedSets() {
  // Built on the first call and returned by reference afterwards, so callers can loop over it
  // without copying. An empty list means the version has a set with no mods in it, which is not
  // the same as a version missing from the table: the first still gets a client, the second is
  // notFound. Keys sort as text, so 1.21.10 and 1.21.11 come before 1.21.2.
  static const std::map<std::string, std::vector<expectedMod>> sets = {
      {"1.8.9", {}},
      {"1.9.4", {}},
      {"1.10.2", {}},
      {"1.11.2", {}},
      {"1.12.2", {}},
      {"1.13.2", {}},
      {"1.20.5", {{"fabric-api", "Fabric API", "0.97.8+1.20.5", 2201975}}},
      {"1.20.6", {{"fabric-api", "Fabric API", "0.100.8+1.20.6", 2249380}}},
      {"1.21", {{"fabric-api", "Fabric API", "0.102.0+1.21", 2285859}}},
      {"1.21.1", {{"fabric-api", "Fabric API", "0.116.18+1.21.1", 2453884}}},
      {"1.21.2", {{"fabric-api", "Fabric API", "0.106.1+1.21.2", 2301393}}},
      {"1.21.3", {{"fabric-api", "Fabric API", "0.114.1+1.21.3", 2380714}}},
      {"1.21.4", {{"fabric-api", "Fabric API", "0.119.4+1.21.4", 2149128}}},
      {"1.21.5", {{"fabric-api", "Fabric API", "0.128.2+1.21.5", 2248994}}},
      {"1.21.6", {{"fabric-api", "Fabric API", "0.128.2+1.21.6", 2209737}}},
      {"1.21.7", {{"fabric-api", "Fabric API", "0.129.0+1.21.7", 2212353}}},
      {"1.21.8", {{"fabric-api", "Fabric API", "0.136.1+1.21.8", 2269700}}},
      {"1.21.9",
       {{"fabric-api", "Fabric API", "0.134.1+1.21.9", 2290371},
        {"lithium", "Lithium", "mc1.21.9-0.19.2-fabric", 830020},
        {"ferritecore", "FerriteCore", "8.1.0-fabric", 82450}}},
      {"1.21.10",
       {{"fabric-api", "Fabric API", "0.138.4+1.21.10", 2375888},
        {"lithium", "Lithium", "mc1.21.10-0.20.1-fabric", 835455},
        {"ferritecore", "FerriteCore", "8.1.0-fabric", 82450}}},
      {"1.21.11",
       {{"sodium", "Sodium", "mc1.21.11-0.8.14-fabric", 1909150},
        {"immediatelyfast", "ImmediatelyFast", "1.14.3+1.21.11-fabric", 302709},
        {"betterblockentities", "Better Block Entities", "1.3.4+mc1.21.11", 243720},
        {"badoptimizations", "BadOptimizations", "2.4.1", 269545},
        {"lithium", "Lithium", "mc1.21.11-0.21.4-fabric", 900462},
        {"ferritecore", "FerriteCore", "8.2.0-fabric", 80138},
        {"c2me", "Concurrent Chunk Management Engine (Fabric)", "0.3.6.0.0", 4687147},
        {"fabric-api", "Fabric API", "0.141.6+1.21.11", 2426039},
        {"moreculling", "More Culling", "1.6.2", 340975},
        {"cloth-config", "Cloth Config API", "21.11.153+fabric", 1148427}}},
      {"26.1", {{"fabric-api", "Fabric API", "0.145.1+26.1", 2404855}}},
      {"26.1.1", {{"fabric-api", "Fabric API", "0.145.4+26.1.1", 2407877}}},
      {"26.1.2", {{"fabric-api", "Fabric API", "0.155.3+26.1.2", 2521340}}},
      {"26.2", {{"fabric-api", "Fabric API", "0.161.0+26.2", 2566123}}},
      {"26.3", {{"fabric-api", "Fabric API", "0.167.0+26.3", 1849354}}},
  };
  return sets;
}

// A failed lookup marks the test as failed but does not stop it: the caller goes on with an empty
// set. An expectation is used because ASSERT macros cannot return from a function that has a
// result.
std::vector<performanceMod> setOf(const std::string& game) {
  auto mods = performanceMods(game);
  EXPECT_TRUE(mods) << game << ": " << (mods ? "" : mods.error().text);
  return mods ? *mods : std::vector<performanceMod>{};
}

// The length is part of the form: a hex digit holds 4 bits, so SHA-1 takes 160 / 4 = 40 digits and
// SHA-512 takes 512 / 4 = 128. Capitals are refused.
bool isLowerHex(std::string_view text, std::size_t length) {
  return text.size() == length && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Empty parts are kept, so the number of parts is the number of separators plus one: "a//b" gives
// "a", "" and "b", and an empty text gives one empty part. The address test counts on this when it
// asks for exactly five parts.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The loop condition gives `at` its value before the body or the step reads it. The step then
  // moves `start` just past the separator that was found.
  for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + 1)
    parts.emplace_back(text.substr(start, at - start));
  // What follows the last separator, or the whole text when there was none.
  parts.emplace_back(text.substr(start));
  return parts;
}

// Turns a version into the form it has inside an address: "0.102.0+1.21" becomes "0.102.0%2B1.21".
// Other characters pass through as they are.
std::string plusEscaped(std::string_view text) {
  std::string escaped;
  for (char c : text) escaped += c == '+' ? std::string("%2B") : std::string(1, c);
  return escaped;
}

// For checks that go by length and name, not by content. The folder must exist already, since a
// stream that cannot open reports nothing here. The temporary stream closes at the end of the
// statement, so the full size is on disk before the next call looks.
void writeFileOfSize(const fs::path& file, std::size_t size) {
  std::ofstream(file, std::ios::binary) << std::string(size, 'x');
}

// 1.21.11 has the plain name and the other versions here carry theirs as a suffix. 1.20.1 gets a
// name too although it has no set, so a name does not show that the file exists.
TEST(PerformancePath, NamesTheCarriedFileOfAGameVersion) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"1.21.11", "performance.json"},         {"1.21.1", "performance-1.21.1.json"},
      {"1.21.10", "performance-1.21.10.json"}, {"1.21", "performance-1.21.json"},
      {"1.8.9", "performance-1.8.9.json"},     {"26.1", "performance-26.1.json"},
      {"1.20.1", "performance-1.20.1.json"},
  };
  for (const auto& [game, name] : cases) EXPECT_EQ(performancePath(game), name) << game;
}

// Checks both directions: a version of the table without a carried file fails, and so does a
// carried file without a version in the table. Adding a set therefore means adding a row to
// expectedSets as well.
TEST(PerformanceSets, EverySupportedVersionCarriesItsSetAndNoOtherSetIsCarried) {
  std::vector<std::string> expectedNames;
  for (const auto& [game, unused] : expectedSets()) {
    EXPECT_TRUE(hasPerformanceSet(game)) << game;
    expectedNames.push_back("resources/performance/" + performancePath(game));
  }
  // The table's order is not the order of the file names. "performance.json", for 1.21.11, sorts
  // after the names that begin with "performance-", because '-' comes before '.', while its key
  // stands in the middle of the map.
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(carriedFilesUnder("resources/performance/"), expectedNames);

  // Near misses count as unknown: 1.21.12 does not fall back to the set of 1.21.11, and an empty
  // version finds nothing.
  for (const char* game : {"1.20.1", "1.21.12", "1.7.10", "26.0", ""}) {
    EXPECT_FALSE(hasPerformanceSet(game)) << game;
    auto mods = performanceMods(game);
    ASSERT_FALSE(mods) << game;
    EXPECT_TRUE(mods.error().is(errorKind::notFound)) << game;
    // The message gives the bare file name, without the "resources/performance/" folder it is
    // carried under.
    EXPECT_EQ(mods.error().text, "open " + performancePath(game) + ": file does not exist");
  }
}

TEST(PerformanceSets, HoldThePublishedModsInLoadOrderWithTheirSizes) {
  for (const auto& [game, expected] : expectedSets()) {
    auto mods = setOf(game);
    // Has to stop the test on a difference, because the loop below uses the same index for both
    // lists.
    ASSERT_EQ(mods.size(), expected.size()) << game;
    for (std::size_t i = 0; i < mods.size(); ++i) {
      // Compared by position, so two mods that trade places fail even when their data is right.
      EXPECT_EQ(mods[i].ID, expected[i].id) << game << " #" << i;
      EXPECT_EQ(mods[i].Name, expected[i].name) << game << " #" << i;
      EXPECT_EQ(mods[i].Version, expected[i].version) << game << " #" << i;
      EXPECT_EQ(mods[i].Size, expected[i].size) << game << " #" << i;
      // Planning names the file after the id, as in "sodium.jar", so the id must be fit to stand
      // in a path.
      EXPECT_TRUE(isSafeToken(mods[i].ID)) << game << " " << mods[i].ID;
    }
  }
}

// An empty digest stands for one that is not known. Such entries are gathered and compared with a
// fixed list, while the digests that are present must have the right length and lower case.
TEST(PerformanceSets, DigestsAreWellFormedAndOnlyTheUnpublishedOnesAreMissing) {
  // The digests nobody has published for these exact files; they stay empty rather than guessed.
  const std::set<std::tuple<std::string, std::string, std::string>> unknown{
      {"1.20.5", "fabric-api", "sha1"}, {"1.21.3", "fabric-api", "sha1"}, {"1.21.6", "fabric-api", "sha1"},
      {"1.21.9", "fabric-api", "sha1"}, {"26.1", "fabric-api", "sha1"},   {"26.1.1", "fabric-api", "sha1"},
      {"26.3", "fabric-api", "sha512"},
  };
  std::set<std::tuple<std::string, std::string, std::string>> missing;
  for (const auto& [game, unused] : expectedSets()) {
    for (const auto& mod : setOf(game)) {
      if (mod.SHA1.empty())
        missing.emplace(game, mod.ID, "sha1");
      else
        EXPECT_TRUE(isLowerHex(mod.SHA1, 40)) << game << " " << mod.ID;
      if (mod.SHA512.empty())
        missing.emplace(game, mod.ID, "sha512");
      else
        EXPECT_TRUE(isLowerHex(mod.SHA512, 128)) << game << " " << mod.ID;
    }
  }
  // Equality holds the list to account both ways: a digest that goes missing fails, and so does
  // one that has been filled in but is still listed as unknown.
  EXPECT_EQ(missing, unknown);
}

// Two layouts are in use. A set of Fabric API alone points to the Fabric Maven repository, and a
// set of several mods points to Modrinth's CDN, for its Fabric API too. Empty sets add nothing to
// check.
TEST(PerformanceSets, DownloadAddressesPassTheGateAndFollowTheirPublishersLayout) {
  std::map<std::string, std::string> projectOfMod;  // one Modrinth project per mod id
  for (const auto& [game, unused] : expectedSets()) {
    auto mods = setOf(game);
    // The size is enough to tell the layouts apart, since the sets of one mod in the table hold
    // Fabric API and the others hold three or ten.
    const bool fabricAPIOnly = mods.size() == 1;
    for (const auto& mod : mods) {
      SCOPED_TRACE(game + " " + mod.ID);
      // An address the HTTP layer would turn down could never be downloaded, so each one has to
      // make a valid request first.
      auto request = newRequest(mod.URL);
      ASSERT_TRUE(request) << mod.URL << ": " << request.error().text;
      if (fabricAPIOnly) {
        // The version occurs twice in a Maven address, as a folder and within the file name, and
        // its plus sign is escaped in both places.
        const std::string version = plusEscaped(mod.Version);
        EXPECT_EQ(mod.URL, "https://maven.fabricmc.net/net/fabricmc/fabric-api/fabric-api/" + version +
                               "/fabric-api-" + version + ".jar");
        continue;
      }
      const std::string prefix = "https://cdn.modrinth.com/";
      // Must hold before the next line cuts the prefix off by its length.
      ASSERT_TRUE(mod.URL.starts_with(prefix)) << mod.URL;
      auto parts = split(std::string_view(mod.URL).substr(prefix.size()), '/');
      // The five parts are "data", the project, "versions", the version and the file name.
      // Stopping here keeps the indexes below in range.
      ASSERT_EQ(parts.size(), 5u) << mod.URL;
      EXPECT_EQ(parts[0], "data");
      EXPECT_TRUE(isModrinthID(parts[1])) << parts[1];
      EXPECT_EQ(parts[2], "versions");
      EXPECT_TRUE(isModrinthID(parts[3])) << parts[3];
      EXPECT_TRUE(parts[4].ends_with(".jar")) << parts[4];
      // Versions such as 0.141.6+1.21.11 contain a plus, which may not stand unescaped in the file
      // name.
      EXPECT_EQ(parts[4].find('+'), std::string::npos) << parts[4];
      // emplace leaves an entry that is already there, so `known` points to the project seen first
      // for this id. Lithium is met first in the 1.21.10 set, and the sets of 1.21.11 and 1.21.9
      // must then name the same project.
      auto [known, inserted] = projectOfMod.emplace(mod.ID, parts[1]);
      EXPECT_EQ(known->second, parts[1]) << "project of " << mod.ID;
    }
  }
  // The 1.21.11 set has ten mods, and the three ids of 1.21.9 and 1.21.10 are among them, so the
  // union stays at ten. A new mod id in a Modrinth set changes this number.
  EXPECT_EQ(projectOfMod.size(), 10u);
}

// The kind and the version must both fit. 1.12.2 applies although its set is empty, while Forge is
// refused on 1.21.9, a version that has a set.
TEST(HasPerformance, OnlyProfilesLoadingFabricOnVersionsWithClientAndSet) {
  struct applyCase {
    std::string kind;
    std::string game;
    bool applies;
  };
  const std::vector<applyCase> cases{
      {"fabric", "1.21.9", true},    {"client", "1.12.2", true},  {"forge", "1.21.9", false},
      {"vanilla", "1.21.11", false}, {"fabric", "1.20.1", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hasPerformance(profile{"custom-1", "x", c.game, c.kind, 4}), c.applies)
        << c.kind << " " << c.game;
}

// Holds the flags that rows of the runtime folder share: locked, not managed and without a
// rollback. Only the enabled flag differs from row to row, so it is a parameter.
void expectRow(const modStatus& row, std::string_view id, std::string_view name, std::string_view version,
               std::string_view file, bool enabled) {
  EXPECT_EQ(row.ID, id);
  EXPECT_EQ(row.Name, name);
  EXPECT_EQ(row.Version, version);
  EXPECT_EQ(row.File, file);
  EXPECT_EQ(row.Enabled, enabled) << file;
  EXPECT_FALSE(row.Managed) << file;
  EXPECT_FALSE(row.Rollback) << file;
  EXPECT_TRUE(row.Locked) << file;
}

// Shows that status goes by file type and length and reads no digest: files filled with 'x' count
// as enabled once their size is right.
TEST(PerformanceStatus, EnablesAModOnlyWhenItsJarIsARegularFileOfTheSetSize) {
  testFolder folder;
  const fs::path runtime = folder.path() / "runtime";
  fs::create_directories(runtime);
  // Exactly the size the 1.21.9 set gives for Fabric API, so this row is the enabled one among the
  // set's three.
  writeFileOfSize(runtime / "fabric-api.jar", 2290371);
  writeFileOfSize(runtime / "lithium.jar", 830020 - 1);  // intact apart from its length
  // A folder can bear a JAR's name, and it must not count as the mod.
  fs::create_directory(runtime / "ferritecore.jar");
  writeFileOfSize(runtime / "kestro-client.jar", 3);

  auto rows = performanceStatus(runtime, "1.21.9");
  ASSERT_TRUE(rows) << rows.error().text;
  // Three mods of the set in load order, then the client's own row.
  ASSERT_EQ(rows->size(), 4u);
  expectRow((*rows)[0], "fabric-api", "Fabric API", "0.134.1+1.21.9", "fabric-api.jar", true);
  expectRow((*rows)[1], "lithium", "Lithium", "mc1.21.9-0.19.2-fabric", "lithium.jar", false);
  expectRow((*rows)[2], "ferritecore", "FerriteCore", "8.1.0-fabric", "ferritecore.jar", false);
  expectRow((*rows)[3], "kestro_client", "Ulvo 클라이언트", "0.4.0", "kestro-client.jar", true);

  // A link to a file of the right size is not the file the launch accepts.
  if (!symbolicLinksWork()) return;
  // The folder made earlier holds the name the link needs.
  fs::remove(runtime / "ferritecore.jar");
  // The target has the size the set asks for, so being a link is the one thing left that can keep
  // the row disabled.
  writeFileOfSize(folder.path() / "elsewhere.jar", 82450);
  makeTestLink(folder.path() / "elsewhere.jar", runtime / "ferritecore.jar");
  // Lithium now has its full length, so the same call also shows a row turning enabled.
  writeFileOfSize(runtime / "lithium.jar", 830020);
  rows = performanceStatus(runtime, "1.21.9");
  ASSERT_TRUE(rows);
  EXPECT_TRUE((*rows)[1].Enabled);
  EXPECT_FALSE((*rows)[2].Enabled);
}

// The folder does not exist at first, which is no error: rows are still listed, all disabled. What
// fails is a version without a set.
TEST(PerformanceStatus, ListsTheClientAloneForAnEmptySetAndNothingWithoutASet) {
  testFolder folder;
  const fs::path runtime = folder.path() / "missing";

  auto rows = performanceStatus(runtime, "1.12.2");
  ASSERT_TRUE(rows) << rows.error().text;
  ASSERT_EQ(rows->size(), 1u);
  expectRow(rows->front(), "kestro_client", "Ulvo 클라이언트", "0.4.0", "kestro-client.jar", false);

  rows = performanceStatus(runtime, "1.21.11");
  ASSERT_TRUE(rows);
  // Ten mods of the set and the client row.
  ASSERT_EQ(rows->size(), 11u);
  EXPECT_EQ(rows->front().ID, "sodium");
  for (const auto& row : *rows) EXPECT_FALSE(row.Enabled) << row.File;

  // The client row reports presence only; whether it is the right JAR is the launch's check.
  fs::create_directories(runtime / "kestro-client.jar");
  // A folder stands under the client's name here, and the row is enabled even so, unlike the mods
  // above, which must be regular files.
  rows = performanceStatus(runtime, "1.12.2");
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->front().Enabled);

  // Without a set there is not even a client row; the caller gets notFound instead of an empty
  // list.
  auto none = performanceStatus(runtime, "1.20.1");
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().is(errorKind::notFound));
}

// Compares the encoded text and not parsed values, because the order of the keys and the closing
// newline are part of what is checked.
TEST(PerformanceStatus, RowsReachThePageWithEveryKeyInOrder) {
  modStatus row{"sodium", "Sodium", "mc1.21.11-0.8.14-fabric", "sodium.jar", true, false, false, true};
  EXPECT_EQ(encodeReply(toJSON(row)),
            "{\"id\":\"sodium\",\"name\":\"Sodium\",\"version\":\"mc1.21.11-0.8.14-fabric\",\"file\":"
            "\"sodium.jar\","
            "\"enabled\":true,\"managed\":false,\"rollback\":false,\"locked\":true}\n");
}

}  // namespace
}  // namespace kestro

namespace kestro {
namespace {

TEST(CheckPerformanceDirectory, AllowsOnlyTheSetsJarsAsRegularFiles) {
  const auto set = setOf("1.21.9");
  struct entry {
    std::string name;
    bool folder;
    std::string refused;  // "" when the folder passes
  };
  const std::vector<entry> cases = {
      {"notes.txt", false, ""},
      {"lithium.jar", false, ""},
      {"kestro-client.jar", false, ""},
      {"kestro-vanilla-options.jar", false, ""},
      {"lithium", true, ""},
      {"extra.jar", false, "extra.jar"},
      {"EXTRA.JAR", false, "EXTRA.JAR"},
      {"Lithium.jar", false, "Lithium.jar"},
      {"sodium.jar", true, "sodium.jar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that an entry left by one case cannot decide the next.
    testFolder folder;
    const auto runtime = folder.path() / "runtime";
    fs::create_directories(runtime);
    if (c.folder)
      fs::create_directory(runtime / c.name);
    else
      writeFileOfSize(runtime / c.name, 1);
    auto checked = checkPerformanceDirectory(runtime, set);
    if (c.refused.empty()) {
      EXPECT_TRUE(checked) << checked.error().text;
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().text,
                "Ulvo 클라이언트 내부 실행 폴더에 지원하지 않는 파일이 있어요 (" + c.refused + ").");
    }
  }
}

// A folder that is not there yet has nothing wrong in it. A file in its place is refused, and so
// is a link, even one that leads to a real folder.
TEST(CheckPerformanceDirectory, AMissingFolderPassesAndAFileOrLinkInItsPlaceDoesNot) {
  testFolder folder;
  EXPECT_TRUE(checkPerformanceDirectory(folder.path() / "missing", {}));
  writeFileOfSize(folder.path() / "file", 1);
  fs::create_directory(folder.path() / "real");
  std::vector<const char*> refused{"file"};
  // The link case joins the list only on systems where the test can create one; the plain file is
  // checked everywhere.
  if (symbolicLinksWork()) {
    makeTestLink(folder.path() / "real", folder.path() / "link", true);
    refused.push_back("link");
  }
  for (const auto* name : refused) {
    auto checked = checkPerformanceDirectory(folder.path() / name, {});
    ASSERT_FALSE(checked) << name;
    EXPECT_EQ(checked.error().text, "최적화 모드 경로를 디렉터리로 사용할 수 없어요.");
  }
  // The first offending entry by name is the one reported.
  writeFileOfSize(folder.path() / "real" / "b.jar", 1);
  // Written after b.jar and still expected in the message, so the answer follows the names and not
  // the order of creation. The set passed is empty, which makes both files offenders.
  writeFileOfSize(folder.path() / "real" / "a.jar", 1);
  EXPECT_EQ(checkPerformanceDirectory(folder.path() / "real", {}).error().text,
            "Ulvo 클라이언트 내부 실행 폴더에 지원하지 않는 파일이 있어요 (a.jar).");
}

// A plan has one job for each mod, in load order. The file goes to the id plus ".jar" in the
// runtime folder, whatever the last part of its address is.
TEST(PlanPerformance, TheCarried1_21_11SetIsPlannedWithItsTenPublishedFiles) {
  testFolder folder;
  const auto runtime = folder.path() / "runtime";
  auto jobs = planPerformance(runtime, "1.21.11");
  ASSERT_TRUE(jobs) << jobs.error().text;
  const auto set = setOf("1.21.11");
  // Fixes the number of jobs before the loop indexes them by the set's positions.
  ASSERT_EQ(jobs->size(), 10u);
  for (std::size_t i = 0; i < set.size(); ++i) {
    const auto& job = (*jobs)[i];
    EXPECT_EQ(job.destination, runtime / (set[i].ID + ".jar"));
    EXPECT_EQ(job.file.URL, set[i].URL);
    EXPECT_EQ(job.file.SHA1, set[i].SHA1);
    EXPECT_TRUE(isLowerHex(job.file.SHA1, 40));
    EXPECT_EQ(job.file.Size, set[i].Size);
    // The target comes from `destination`, so the file's own path stays empty.
    EXPECT_TRUE(job.file.Path.empty());
    EXPECT_FALSE(job.executable);
  }
  EXPECT_EQ((*jobs)[0].destinationPath().filename(), "sodium.jar");
  EXPECT_FALSE(fs::exists(runtime));  // planning creates nothing
}

// Planning accepts an entry with an empty SHA-1, and the download step is what refuses it. A
// version with such a gap can thus be planned but not fetched.
TEST(PlanPerformance, AnEntryWithoutAPublishedDigestCannotBeDownloaded) {
  testFolder folder;
  auto jobs = planPerformance(folder.path() / "runtime", "1.21.9");
  ASSERT_TRUE(jobs) << jobs.error().text;
  // The test rests on this: Fabric API is first in the 1.21.9 set and its SHA-1 is one of the
  // unknown ones. If that digest is ever filled in, another version has to take its place here.
  ASSERT_EQ(jobs->front().file.SHA1, "");
  httpClient client;
  auto fetched = completeDownloads(client, jobContext{}, *jobs);
  ASSERT_FALSE(fetched);
  // The expected text is about the file's check data, so a failed connection would not pass for
  // this refusal.
  EXPECT_EQ(fetched.error().text, "받을 파일의 확인 정보가 올바르지 않아요 (fabric-api.jar).");
  EXPECT_FALSE(fs::exists(folder.path() / "runtime" / "fabric-api.jar"));
}

TEST(PlanPerformance, AStrayJarStopsPlanningAndAnUnknownVersionHasNoSet) {
  testFolder folder;
  const auto runtime = folder.path() / "runtime";
  fs::create_directories(runtime);
  writeFileOfSize(runtime / "old-sodium.jar", 1);
  auto refused = planPerformance(runtime, "1.21.11");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text,
            "Ulvo 클라이언트 내부 실행 폴더에 지원하지 않는 파일이 있어요 (old-sodium.jar).");
  // The stray JAR is still in the folder, yet the error is about the set: a missing set is
  // reported ahead of what the folder holds.
  EXPECT_EQ(planPerformance(runtime, "1.20.1").error().text,
            "open performance-1.20.1.json: file does not exist");
}

}  // namespace
}  // namespace kestro

namespace kestro {
namespace {

// Builds a small Fabric mod in memory. The name also goes into the class entry, so two JARs with
// one id and different names differ in bytes and digest, as "Lithium" and "Lithium 2" do below.
std::string modJar(const std::string& id, const std::string& name) {
  jsonValue meta = {{"schemaVersion", 1}, {"id", id}, {"version", "1.0"}, {"name", name}};
  std::vector<zipEntry> entries{{"fabric.mod.json", meta.dump()}, {"a/Main.class", name + " code"}};
  return *writeZip(entries);
}

// Digests and size come from `jar`, which need not be what lies on disk or what the fake serves.
// Tests create a mismatch by passing other bytes here. The address must agree with pathOf in
// InstallPerformance, which serves the file.
performanceMod setEntry(const std::string& id, const std::string& name, const std::string& jar) {
  return {id,
          name,
          "1.0",
          "https://cdn.modrinth.com/data/AAAAAAAA/versions/BBBBBBBB/" + id + ".jar",
          digestHex(digestAlgorithm::sha1, jar),
          digestHex(digestAlgorithm::sha512, jar),
          static_cast<std::int64_t>(jar.size())};
}

// A profile with the client runtime on a performance set and client JAR that the test carries
// in place of the real ones, whose JARs it can write.
class VerifyPerformance : public ::testing::Test {
 protected:
  // Replaces the carried set and client for one game version. Tests call it again to change either
  // of them, and the last call counts.
  void carry(const std::string& game, const std::vector<performanceMod>& set, const std::string& client) {
    // Ends the previous override before the contents of the new one are worked out, so the two do
    // not overlap.
    carried.reset();
    carried.emplace(std::map<std::string, std::string>{
        {"resources/performance/" + performancePath(game), encodeFile(toJSON(set))},
        {"clients/" + bundledClientPath(game), client},
    });
  }

  // Puts the set's own JARs in place but neither generated one, so a kestro JAR found later was
  // written by the code under test.
  void SetUp() override {
    carry("1.21.11", {setEntry("sodium", "Sodium", sodium), setEntry("lithium", "Lithium", lithium)}, client);
    put(runtime() / "sodium.jar", sodium);
    put(runtime() / "lithium.jar", lithium);
  }

  // A failed ASSERT leaves only this helper, with the test marked as failed. Tests write into
  // folders that do not exist yet or were just removed, so they depend on atomicWrite to create
  // them.
  static void put(const fs::path& file, std::string_view bytes) { ASSERT_TRUE(atomicWrite(file, bytes)); }
  // An unreadable file yields a marker text, so a comparison fails with a readable message.
  static std::string contentOf(const fs::path& file) { return readFile(file).value_or("<missing>"); }
  // Depends on the profile's ID and not its Game, so a test can change the version and keep the
  // same folder.
  fs::path runtime() const { return paths.clientRuntimeDir(p.ID); }

  const std::string sodium = modJar("sodium", "Sodium");
  const std::string lithium = modJar("lithium", "Lithium");
  const std::string client = modJar("kestro_client", "Ulvo Client");
  // Must stay above `paths`, whose initialiser reads the folder's path: members are set up in the
  // order they are declared.
  testFolder data;
  dataPaths paths{data.path(), data.path() / ".minecraft"};
  profile p{"custom-1", "성능", "1.21.11", "fabric", 4};
  // Optional because carry replaces it during a test. As the last member it is destroyed first,
  // which ends the override before the folder goes.
  std::optional<carriedFilesOverride> carried;
};

// Verification also creates files: the compatibility JAR, the client JAR and the profile's
// options.txt, taken from the shared .minecraft folder. A second run must not touch JARs that are
// already right.
TEST_F(VerifyPerformance, WritesTheGeneratedFilesOnceAndLeavesThemAloneAfterwards) {
  put(paths.minecraft / "options.txt", "fov:0.5\n");
  auto verified = verifyPerformance(paths, p);
  ASSERT_TRUE(verified) << verified.error().text;
  EXPECT_EQ(contentOf(runtime() / "kestro-vanilla-options.jar"), *compatibilityJar());
  EXPECT_EQ(contentOf(runtime() / "kestro-client.jar"), client);
  EXPECT_EQ(contentOf(paths.gameDir(p.ID) / "options.txt"), "fov:0.5\n");

  // The times are read back: a system may keep them less precisely than they were set (whole
  // seconds through mingw's library).
  std::map<std::string, fs::file_time_type> old;
  for (const char* name : {"kestro-vanilla-options.jar", "kestro-client.jar"}) {
    // Two days back, so that a rewrite would show as a clearly different time.
    fs::last_write_time(runtime() / name, fs::file_time_type::clock::now() - std::chrono::hours(48));
    old[name] = fs::last_write_time(runtime() / name);
  }
  ASSERT_TRUE(verifyPerformance(paths, p));
  for (const char* name : {"kestro-vanilla-options.jar", "kestro-client.jar"})
    EXPECT_EQ(fs::last_write_time(runtime() / name), old[name]) << name;

  // A file that differs in any byte is written again.
  put(runtime() / "kestro-client.jar", client.substr(0, client.size() - 1));
  // Together with the client JAR cut by one byte above, this covers a near copy and an empty file.
  put(runtime() / "kestro-vanilla-options.jar", "");
  ASSERT_TRUE(verifyPerformance(paths, p));
  EXPECT_EQ(contentOf(runtime() / "kestro-client.jar"), client);
  EXPECT_EQ(contentOf(runtime() / "kestro-vanilla-options.jar"), *compatibilityJar());
}

// The cases reach the checks one after another: first the digest, then whether the file is a JAR
// at all, then the mod id inside it.
TEST_F(VerifyPerformance, RefusesASetJarWhoseDigestOrIdDiffers) {
  // The id differs from the set's "lithium" in one capital letter, which is enough for a refusal.
  const std::string renamed = modJar("Lithium", "Lithium");
  struct jarCase {
    std::string name;
    std::string lithiumFile;   // what the runtime folder holds as lithium.jar; "" for nothing
    std::string lithiumEntry;  // the JAR the set's digests describe
    std::string refused;       // "" when verification passes
  };
  // In the last two cases the set describes the very bytes on disk, so the digest matches and a
  // later check has to refuse. In "other bytes" the id is right and the digest alone is wrong.
  const std::vector<jarCase> cases{
      {"intact", lithium, lithium, ""},
      {"other bytes", modJar("lithium", "Lithium 2"), lithium,
       "Lithium 최적화 파일의 SHA-512가 일치하지 않아요."},
      {"id in other letter case", renamed, renamed, "Lithium 파일의 Fabric 모드 ID가 일치하지 않아요."},
      {"no JAR at all", "not a zip", "not a zip", "올바른 JAR 압축 파일이 아닙니다."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    carry("1.21.11", {setEntry("sodium", "Sodium", sodium), setEntry("lithium", "Lithium", c.lithiumEntry)},
          client);
    put(runtime() / "lithium.jar", c.lithiumFile);
    // The intact case leaves a client JAR behind. Removing it lets the end of the loop show that a
    // refused run stops before writing one.
    fs::remove(runtime() / "kestro-client.jar");
    auto verified = verifyPerformance(paths, p);
    if (c.refused.empty()) {
      EXPECT_TRUE(verified) << verified.error().text;
      continue;
    }
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().text, c.refused);
    EXPECT_FALSE(fs::exists(runtime() / "kestro-client.jar"));
  }

  // The publisher's digest may come in capitals.
  auto upper = setEntry("lithium", "Lithium", lithium);
  // toupper is undefined for negative values, hence the step through unsigned char.
  for (char& c : upper.SHA512) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  carry("1.21.11", {setEntry("sodium", "Sodium", sodium), upper}, client);
  put(runtime() / "lithium.jar", lithium);
  EXPECT_TRUE(verifyPerformance(paths, p));

  // The set still lists lithium, so its absence is an error of its own kind and not a digest
  // mismatch.
  fs::remove(runtime() / "lithium.jar");
  auto missing = verifyPerformance(paths, p);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(errorKind::notFound)) << missing.error().text;
}

TEST_F(VerifyPerformance, OnlyTheNewestVersionGetsTheCompatibilityMod) {
  // The profile keeps its ID, so this is still the folder SetUp filled.
  p.Game = "1.21.9";
  carry("1.21.9", {setEntry("lithium", "Lithium", lithium)}, client);
  // The 1.21.9 set carried here has no sodium, and a JAR outside the set would be refused as a
  // stray.
  fs::remove(runtime() / "sodium.jar");
  auto verified = verifyPerformance(paths, p);
  ASSERT_TRUE(verified) << verified.error().text;
  EXPECT_FALSE(fs::exists(runtime() / "kestro-vanilla-options.jar"));
  EXPECT_EQ(contentOf(runtime() / "kestro-client.jar"), client);

  // An empty set still gets the client.
  p.Game = "1.12.2";
  carry("1.12.2", {}, client);
  // Clears lithium.jar, which the empty set does not allow either, and leaves verification to
  // create the folder again.
  fs::remove_all(runtime());
  ASSERT_TRUE(verifyPerformance(paths, p));
  EXPECT_EQ(contentOf(runtime() / "kestro-client.jar"), client);
  // One entry in total: the client, with no compatibility JAR beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(runtime()), fs::directory_iterator()), 1);
}

// The mods of the set are in order here, so the refusal comes from the id inside the client JAR,
// and nothing is written.
TEST_F(VerifyPerformance, ACarriedClientJarOfAnotherIdIsRefused) {
  carry("1.21.11", {setEntry("sodium", "Sodium", sodium), setEntry("lithium", "Lithium", lithium)},
        modJar("kestro_other", "Other"));
  auto verified = verifyPerformance(paths, p);
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error().text, "Ulvo 클라이언트 JAR이 올바르지 않아요.");
  EXPECT_FALSE(fs::exists(runtime() / "kestro-client.jar"));
}

// A copy is recognised by the mod id inside the JAR, in any letter case, and not by its file name.
// The two kestro ids are guarded as well although the set does not list them. A file with the
// ".disabled" suffix does not count.
TEST_F(VerifyPerformance, RefusesEnabledCopiesOfTheRuntimesModsInTheModsFolder) {
  struct copyCase {
    std::string file;
    std::string id;
    std::string name;
    bool refused;
  };
  const std::vector<copyCase> cases{
      {"sodium-copy.jar", "sodium", "Sodium Copy", true},
      {"Sodium.JAR", "Sodium", "Sodium Upper", true},
      {"sodium.jar.disabled", "sodium", "Sodium Off", false},
      {"mine.jar", "kestro_client", "My Client", true},
      {"options.jar", "kestro_vanilla_options", "Options", true},
      {"menu.jar", "modmenu", "Mod Menu", false},
      {"fabric-api.jar", "fabric-api", "Fabric API", false},  // not in this test's set
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Starts each case with an empty mods folder, so that a copy from an earlier case cannot cause
    // the refusal.
    fs::remove_all(paths.modsDir(p.ID));
    put(paths.modsDir(p.ID) / pathFromUTF8(c.file), modJar(c.id, c.name));
    const auto set = performanceMods(p.Game);
    ASSERT_TRUE(set);
    auto checked = checkClientDuplicates(*set, paths, p);
    if (!c.refused) {
      EXPECT_TRUE(checked) << checked.error().text;
      continue;
    }
    ASSERT_FALSE(checked);
    // The message uses the name from the user's copy, such as "Sodium Copy", and not the set's.
    // The subject particle follows the name's ending: 가 for the four names refused here, 이 for
    // "Sodium" below.
    EXPECT_EQ(checked.error().text, "Ulvo 클라이언트에 기본 포함된 " + c.name +
                                        "가 사용자 모드 폴더에도 있어요. 중복 JAR을 확인해 주세요.");
  }

  // Verification runs the same check, before it writes the client JAR.
  fs::remove_all(paths.modsDir(p.ID));
  put(paths.modsDir(p.ID) / "sodium.jar", modJar("sodium", "Sodium"));
  auto verified = verifyPerformance(paths, p);
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error().text,
            "Ulvo 클라이언트에 기본 포함된 Sodium이 사용자 모드 폴더에도 있어요. 중복 JAR을 확인해 주세요.");
  EXPECT_FALSE(fs::exists(runtime() / "kestro-client.jar"));
}

// The same profile filled from the fake's CDN, as for the official launcher.
class InstallPerformance : public VerifyPerformance {
 protected:
  // The base puts the carried set in place and fills the folder; emptying it afterwards leaves the
  // JARs to be downloaded.
  void SetUp() override {
    VerifyPerformance::SetUp();
    fs::remove_all(runtime());
  }

  // The path part of the address that setEntry writes. The two must change together, or the fake
  // has nothing under the path that is asked for.
  static std::string pathOf(const std::string& id) {
    return "/data/AAAAAAAA/versions/BBBBBBBB/" + id + ".jar";
  }
  void serveJar(const std::string& id, const std::string& bytes) {
    fake.serve("cdn.modrinth.com", pathOf(id), bytes);
  }
  // Requests in the order the fake received them, as host and path, so tests can check both the
  // order and the absence of repeats.
  std::vector<std::string> asked() const {
    std::vector<std::string> paths;
    for (const auto& request : fake.received()) paths.push_back(request.host + request.path);
    return paths;
  }
  status install() { return installPerformance(cdnClient, jobContext{}, paths, p); }

  // Declared before the client because the client is built from its settings.
  httpsFake fake;
  httpClient cdnClient{fake.settings()};
};

// Downloads follow the set's order, and the generated JARs appear as well because installing ends
// in verification.
TEST_F(InstallPerformance, FetchesTheSetInOrderThenVerifiesAndPlacesEveryFile) {
  serveJar("sodium", sodium);
  serveJar("lithium", lithium);
  auto installed = install();
  ASSERT_TRUE(installed) << installed.error().text;
  EXPECT_EQ(asked(), (std::vector<std::string>{"cdn.modrinth.com" + pathOf("sodium"),
                                               "cdn.modrinth.com" + pathOf("lithium")}));
  EXPECT_EQ(contentOf(runtime() / "sodium.jar"), sodium);
  EXPECT_EQ(contentOf(runtime() / "lithium.jar"), lithium);
  EXPECT_EQ(contentOf(runtime() / "kestro-vanilla-options.jar"), *compatibilityJar());
  EXPECT_EQ(contentOf(runtime() / "kestro-client.jar"), client);

  // Files that already have their digest are not fetched again.
  ASSERT_TRUE(install());
  // Still the two requests of the first run, so the second one asked for nothing.
  EXPECT_EQ(asked().size(), 2u);
}

// A body that fails its SHA-1 is not put in place, and the mods after it are not asked for. A
// wrong SHA-512 shows only once the downloads are done, so sodium.jar stays there, but the run
// still fails and no client JAR is written.
TEST_F(InstallPerformance, TheFirstFileThatFailsEndsItAndNothingWrongIsLeftInPlace) {
  const std::string otherSodium = modJar("sodium", "Sodium 2");
  struct failureCase {
    std::string name;
    std::string servedSodium;  // what the CDN sends for sodium.jar
    std::string sodiumEntry;   // the JAR whose SHA-1 and size the set gives
    std::string sodiumSHA512;  // the JAR whose SHA-512 the set gives
    std::string error;
    std::vector<std::string> asked;  // ids fetched, in order
    bool sodiumPlaced;
  };
  // An empty servedSodium means the fake has no such path and answers 404, which is not tried
  // again. In the last case SHA-1 and size fit the served bytes, so the download passes and the
  // SHA-512 is left to refuse it.
  const std::vector<failureCase> cases{
      {"wrong bytes",
       otherSodium,
       sodium,
       sodium,
       "다운로드한 파일이 공식 체크섬과 일치하지 않아요 (sodium.jar).",
       {"sodium", "sodium"},  // a body that does not verify is fetched once more
       false},
      {"not found",
       "",
       sodium,
       sodium,
       "다운로드 실패 (cdn.modrinth.com · sodium.jar · HTTP 404)",
       {"sodium"},
       false},
      // Only verification knows the SHA-512, after every file came.
      {"right SHA-1, other SHA-512",
       sodium,
       sodium,
       otherSodium,
       "Sodium 최적화 파일의 SHA-512가 일치하지 않아요.",
       {"sodium", "lithium"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(runtime());
    // A separate fake for each case keeps its list of requests free of those from earlier cases.
    httpsFake cdn;
    httpClient through(cdn.settings());
    if (!c.servedSodium.empty()) cdn.serve("cdn.modrinth.com", pathOf("sodium"), c.servedSodium);
    cdn.serve("cdn.modrinth.com", pathOf("lithium"), lithium);
    auto sodiumEntry = setEntry("sodium", "Sodium", c.sodiumEntry);
    // Mixes two JARs in one entry: SHA-1 and size from one, SHA-512 from the other.
    sodiumEntry.SHA512 = setEntry("sodium", "Sodium", c.sodiumSHA512).SHA512;
    carry("1.21.11", {sodiumEntry, setEntry("lithium", "Lithium", lithium)}, client);

    auto installed = installPerformance(through, jobContext{}, paths, p);
    ASSERT_FALSE(installed);
    // Compares the beginning only, so the message may go on after the expected part.
    EXPECT_TRUE(installed.error().text.starts_with(c.error)) << installed.error().text;
    std::vector<std::string> fetched;
    for (const auto& request : cdn.received()) fetched.push_back(request.path);
    std::vector<std::string> expected;
    for (const auto& id : c.asked) expected.push_back(pathOf(id));
    EXPECT_EQ(fetched, expected);
    EXPECT_EQ(fs::exists(runtime() / "sodium.jar"), c.sodiumPlaced);
    if (!c.sodiumPlaced) {
      // Sodium comes first in the set, so when its download fails lithium has not been reached,
      // although the fake would serve it.
      EXPECT_FALSE(fs::exists(runtime() / "lithium.jar"));
    }
    EXPECT_FALSE(fs::exists(runtime() / "kestro-client.jar"));
  }
}

TEST(CompatibilityJar, HoldsOneDeflatedUndatedEntryWithTheMetadataInOrder) {
  auto jar = compatibilityJar();
  ASSERT_TRUE(jar) << jar.error().text;
  // Two calls must give the same bytes, because verification rewrites a file that differs from the
  // generated one. A time stamp in the archive would break this.
  EXPECT_EQ(*compatibilityJar(), *jar);

  auto archive = zipArchive::openBytes(*jar);
  ASSERT_TRUE(archive) << archive.error().text;
  ASSERT_EQ(archive->entryNames(), std::vector<std::string>{"fabric.mod.json"});
  auto text = archive->readEntry("fabric.mod.json", 4096);
  ASSERT_TRUE(text);
  auto meta = jsonValue::parse(*text);
  // Compared as text so that the order of the keys counts along with their values.
  EXPECT_EQ(
      meta.dump(),
      R"({"schemaVersion":1,"id":"kestro_vanilla_options","version":"1.0.0","name":"Kestro Vanilla Options",)"
      R"("environment":"client","depends":{"sodium":">=0.8.14 <0.8.15","minecraft":"1.21.11"},)"
      R"("custom":{"sodium:options":{"mixin.features.gui.hooks.settings":false}}})");

  // Local header and central directory record: Deflate (8), time and date zero, no extra field
  // (such as an extended timestamp) that would carry a time after all.
  const std::string& bytes = *jar;
  // Reads the local header at the start of the file: the method at offset 8, time and date
  // together at 10, the length of the extra field at 28.
  ASSERT_EQ(readLittle(bytes, 0, 4), 0x04034b50u);
  EXPECT_EQ(readLittle(bytes, 8, 2), 8u);
  EXPECT_EQ(readLittle(bytes, 10, 4), 0u);
  EXPECT_EQ(readLittle(bytes, 28, 2), 0u);
  // The end record is 22 bytes long when the archive has no comment, so it begins that far from
  // the end. The signature check on the next line confirms it.
  const std::size_t end = bytes.size() - 22;
  ASSERT_EQ(readLittle(bytes, end, 4), 0x06054b50u);
  // The end record holds the start of the central directory at offset 16. The same three fields
  // sit two bytes later there than in the local header, at 10, 12 and 30.
  const std::size_t central = readLittle(bytes, end + 16, 4);
  ASSERT_EQ(readLittle(bytes, central, 4), 0x02014b50u);
  EXPECT_EQ(readLittle(bytes, central + 10, 2), 8u);
  EXPECT_EQ(readLittle(bytes, central + 12, 4), 0u);
  EXPECT_EQ(readLittle(bytes, central + 30, 2), 0u);
}

}  // namespace
}  // namespace kestro
