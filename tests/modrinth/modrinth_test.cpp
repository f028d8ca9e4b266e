/*
 * Covers choosing a Modrinth version, installing a mod together with what it requires, searching,
 * and the launcher's routes for both, all against a fake HTTP service and a temporary data folder.
 * An install resolves the tree depth first, checking and downloading one project at a time while
 * it keeps the files in memory, and writes them at the end with dependencies before the mods that
 * need them. Most cases rest on that split: whatever goes wrong while resolving must leave the
 * mods folder as it was, and a failure while writing must take back what was written. Request
 * counts and their order are checked as closely as the files.
 */
#include "modrinth/modrinth.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#endif

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "app/api_server.h"
#include "base/digest.h"
#include "base/files.h"
#include "base/text.h"
#include "content/mods.h"
#include "fake_modrinth.h"
#include "net/hosts.h"
#include "test_folder.h"
#include "test_launcher.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

using modrinthHosts::api;
using modrinthHosts::cdn;

// Sodium as the 1.21.11 client runtime carries it.
constexpr const char* sodiumProject = "AANobbMI";

// What a folder holds, file by file (folders as "<folder>"); nullopt when it does not exist.
std::optional<std::map<std::string, std::string>> snapshot(const fs::path& folder) {
  // Unlike an empty map, nullopt says that the folder itself is missing, so a comparison also
  // notices an install that created the folder and then failed.
  if (!fs::exists(folder)) return std::nullopt;
  std::map<std::string, std::string> content;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = utf8Path(fs::relative(entry.path(), folder));
    // Folders are entered too, with a marker in place of bytes, so that an empty folder left
    // behind or removed makes two snapshots differ.
    content[name] = entry.is_directory() ? "<folder>" : readFile(entry.path()).value();
  }
  return content;
}

// One published mod: a project with one version for a game version, whose JAR carries the id.
struct modListing {
  std::string project;
  std::string version;
  std::string id;  // Fabric mod id in the JAR
  std::vector<versionDependency> needs{};
  // The defaults fit the plain profile, so a listing that gives project, version and id alone is
  // installable there.
  std::string game = "1.20.1";
  std::string type = "release";
  std::string filename{};  // empty: <id>-1.0.jar
};

// Either id may be empty: a project alone leaves the version open, a version alone pins it and
// leaves the project to be learned from the version's own document.
versionDependency required(std::string project, std::string version = "") {
  return versionDependency{std::move(project), std::move(version), "required"};
}

// The name each test mod shows: its id with a capital first letter.
std::string nameOf(const std::string& id) {
  std::string name = id;
  // Changes a to z alone: "alpha" becomes "Alpha" and "fabric-api" becomes "Fabric-api", while an
  // id that starts with a digit or a capital stays as it is. The empty check comes first because
  // the first character is read right after it.
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

class Modrinth : public ::testing::Test {
 protected:
  // Declared first because the Modrinth fake and the client are both built from it, and members
  // are initialised in the order of declaration. The same holds for the data folder and the paths
  // below.
  httpsFake fake;
  modrinthFake modrinth{fake};
  httpClient client{fake.settings()};
  testFolder data;
  dataPaths paths{data.path(), data.path() / ".minecraft"};
  // A Fabric profile without the launcher's client, and the built-in one that has it.
  profile plain{"custom-1", "plain", "1.20.1", "fabric", 4};
  // Its game version is one for which performanceMods lists Sodium, so tests use this profile when
  // a dependency is to be met by the client and not by the mods folder.
  profile runtime{"fabric", "Fabric", "1.21.11", "fabric", 4};
  // Where publish() and the arrangements of a table put their documents.
  modrinthFake* publisher = &modrinth;

  // Builds the version without registering it, so a caller can still change the digest, type or
  // files before it is published or turned into a document.
  fakeModVersion versionOf(const modListing& listing, std::string jar = "") {
    // The default JAR depends on nothing but the id, so a test can call fabricJar with the same
    // arguments and get the very bytes that were published. The case of an installed pinned
    // version relies on this.
    if (jar.empty()) jar = fabricJar(listing.id, nameOf(listing.id), "1.0");
    fakeModVersion v;
    v.id = listing.version;
    v.projectID = listing.project;
    // This name, "Alpha 1.0" for alpha, is what the launcher's errors show in parentheses when a
    // particular version is refused.
    v.name = nameOf(listing.id) + " 1.0";
    v.type = listing.type;
    v.games = {listing.game};
    v.files = {
        {listing.filename.empty() ? listing.id + "-1.0.jar" : listing.filename, std::move(jar), true, ""}};
    v.dependencies = listing.needs;
    return v;
  }

  // Publishes the project (once) and the version.
  // A Sodium version for 1.21.11 whose listed digest is that of the file the client runtime
  // carries.
  void publishCarriedSodium(const std::string& versionID) {
    const auto carried = performanceMods("1.21.11").value();
    const auto sodium =
        std::find_if(carried.begin(), carried.end(), [](const auto& m) { return m.ID == "sodium"; });
    // An end iterator must not be dereferenced. The ASSERT leaves just this function, so the
    // caller would go on without the version.
    ASSERT_NE(sodium, carried.end());
    fakeModVersion same = versionOf({sodiumProject, versionID, "sodium", {}, "1.21.11"});
    // The listed digest now belongs to the carried file and no longer to the JAR in this version.
    // That works because a carried mod is compared by digest and its file is not downloaded; a
    // download of this version would fail its check.
    same.files[0].sha512 = sodium->SHA512;
    // Registers the version without a project record, since settling a carried mod is expected not
    // to ask for one.
    modrinth.version(same);
  }

  void publish(const modListing& listing, const std::string& projectType = "mod",
               const std::string& clientSide = "required") {
    // Goes through the pointer, not the member, so the same arrangement can fill the fake of a
    // single table case. Publishing a second version of a project repeats this call with the same
    // values.
    publisher->project(listing.project, projectType, clientSide);
    publisher->version(versionOf(listing));
  }

  // Requests as "api <path>" and "cdn <path>", in arrival order.
  std::vector<std::string> requests() const {
    std::vector<std::string> seen;
    // Uses the path without its query, which keeps expected lists short. Tests that care about the
    // parameters look at the target of a request instead.
    for (const auto& request : fake.received())
      seen.push_back((request.host == api   ? "api "
                      : request.host == cdn ? "cdn "
                                            : request.host + " ") +
                     request.path);
    return seen;
  }

  fs::path mods(const profile& p) const { return paths.modsDir(p.ID); }

  // The mods folder need not exist beforehand; several cases remove it and call this next. As an
  // ASSERT sits inside, a failed write ends this helper and not the test.
  void put(const profile& p, const std::string& file, const std::string& bytes) {
    ASSERT_TRUE(atomicWrite(mods(p) / pathFromUTF8(file), bytes));
  }

  // Lists whatever is in the folder, not just files from Modrinth, so an exact comparison also
  // proves that nothing else was left there. A missing folder reads as an empty list.
  std::vector<std::string> modrinthFiles(const profile& p) const {
    std::vector<std::string> names;
    if (!fs::exists(mods(p))) return names;
    for (const auto& entry : fs::directory_iterator(mods(p)))
      names.push_back(utf8Path(entry.path().filename()));
    // A directory iterator promises no order, so names are sorted before tests compare them with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  result<std::string> install(const std::string& project, const profile& p) {
    return installDiscovered(paths, client, project, p);
  }
};

TEST_F(Modrinth, AChainIsFetchedOneDocumentAtATimeAndWrittenInDependencyOrderAtTheEnd) {
  // This file name carries a plus sign and a game version, so the request list below shows that
  // the name reaches the CDN path unchanged.
  publish({"AAAAAAAA",
           "AAAAAAA1",
           "alpha",
           {required("BBBBBBBB")},
           "1.20.1",
           "release",
           "alpha-1.0+mc1.20.1.jar"});
  publish({"BBBBBBBB", "BBBBBBB1", "beta", {required("CCCCCCCC")}});
  publish({"CCCCCCCC", "CCCCCCC1", "gamma"});
  // The last download finds the mods folder still untouched.
  std::optional<bool> folderAtLastDownload;
  // Identical to the JAR publish made for gamma, because the route below answers in its place and
  // the digest in the listing must still match.
  const std::string gammaJar = fabricJar("gamma", "Gamma", "1.0");
  fake.route(cdn, modrinthFake::cdnPath("CCCCCCCC", "CCCCCCC1", "gamma-1.0.jar"), [&](const fakeRequest&) {
    // Runs on each request for gamma, first for the resolve below and again for the install. The
    // value checked at the end is therefore the one the install left.
    folderAtLastDownload = fs::exists(mods(plain));
    return fakeResponse{200, gammaJar, {}};
  });

  // Drives the resolution by itself, without the writing step, so that its plan, its order and its
  // byte count can be read from the setup.
  modSetup setup{.client = client, .paths = paths, .target = plain, .mods = listMods(paths, plain).value()};
  auto resolved = setup.resolve("AAAAAAAA", "");
  ASSERT_TRUE(resolved) << resolved.error().text;
  std::vector<std::string> order;
  for (const auto& planned : setup.installs) order.push_back(planned.meta.ID);
  // A project is added once what it requires has been added, so gamma, which needs nothing, comes
  // first and the requested mod last. Writing follows this order.
  EXPECT_EQ(order, (std::vector<std::string>{"gamma", "beta", "alpha"}));
  // Maps each project to the version chosen for it. A project met again is looked up here, which
  // is how cycles end and conflicting pins are noticed.
  EXPECT_EQ(setup.visited,
            (std::map<std::string, std::string>{
                {"AAAAAAAA", "AAAAAAA1"}, {"BBBBBBBB", "BBBBBBB1"}, {"CCCCCCCC", "CCCCCCC1"}}));
  // The running total that the limit for one install is measured against: the sizes of all three
  // files held in memory.
  EXPECT_EQ(setup.plannedBytes,
            static_cast<std::int64_t>(setup.installs[0].data.size() + setup.installs[1].data.size() +
                                      setup.installs[2].data.size()));
  // Depth first, one request per document: a project's list, its record, its file, then what it
  // requires.
  EXPECT_EQ(requests(), (std::vector<std::string>{
                            "api /v2/project/AAAAAAAA/version",
                            "api /v2/project/AAAAAAAA",
                            "cdn /data/AAAAAAAA/versions/AAAAAAA1/alpha-1.0+mc1.20.1.jar",
                            "api /v2/project/BBBBBBBB/version",
                            "api /v2/project/BBBBBBBB",
                            "cdn /data/BBBBBBBB/versions/BBBBBBB1/beta-1.0.jar",
                            "api /v2/project/CCCCCCCC/version",
                            "api /v2/project/CCCCCCCC",
                            "cdn /data/CCCCCCCC/versions/CCCCCCC1/gamma-1.0.jar",
                        }));
  // The list asks for the profile's game and Fabric alone, keys in alphabetical order.
  EXPECT_EQ(fake.received()[0].target,
            "/v2/project/AAAAAAAA/version?game_versions=%5B%221.20.1%22%5D&include_changelog=false&"
            "loaders=%5B%22fabric%22%5D");
  // Resolving has downloaded three files by now and still has not created the mods folder.
  EXPECT_FALSE(fs::exists(mods(plain)));

  auto reply = install("AAAAAAAA", plain);
  ASSERT_TRUE(reply) << reply.error().text;
  // The message counts the required mods apart from the requested one, so three files make "Alpha
  // and 2".
  EXPECT_EQ(*reply, "Alpha와 필수 모드 2개를 설치했어요.");
  EXPECT_EQ(folderAtLastDownload, std::optional<bool>(false));
  EXPECT_EQ(modrinthFiles(plain), (std::vector<std::string>{"modrinth-AAAAAAAA.jar", "modrinth-BBBBBBBB.jar",
                                                            "modrinth-CCCCCCCC.jar"}));
  EXPECT_EQ(readFile(mods(plain) / "modrinth-CCCCCCCC.jar").value(), gammaJar);
  // Asked again, the requested mod is fetched once to read its id and found installed; what it
  // requires is not even looked at, and nothing is written.
  std::size_t before = fake.received().size();
  EXPECT_EQ(install("AAAAAAAA", plain).value(), "이 모드가 이미 설치되어 있어요.");
  // The three are the version list, the project record and the file of the requested mod. Its id
  // is read from the JAR, so it has to be downloaded before it can be recognised as installed.
  EXPECT_EQ(fake.received().size() - before, 3u);
}

TEST_F(Modrinth, ACycleInstallsEachProjectOnce) {
  // Alpha requires beta and beta requires alpha, neither with a version. Alpha must count as
  // settled before its dependencies are followed, or the walk would not end.
  publish({"AAAAAAAA", "AAAAAAA1", "alpha", {required("BBBBBBBB")}});
  publish({"BBBBBBBB", "BBBBBBB1", "beta", {required("AAAAAAAA")}});
  auto reply = install("AAAAAAAA", plain);
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(*reply, "Alpha와 필수 모드 1개를 설치했어요.");
  EXPECT_EQ(modrinthFiles(plain),
            (std::vector<std::string>{"modrinth-AAAAAAAA.jar", "modrinth-BBBBBBBB.jar"}));
  // Two downloads and one version list per project: coming back to alpha through beta asks for
  // nothing again.
  EXPECT_EQ(modrinth.cdnCalls(), 2);
  EXPECT_EQ(fake.calls(api, "/v2/project/AAAAAAAA/version"), 1);
  EXPECT_EQ(fake.calls(api, "/v2/project/BBBBBBBB/version"), 1);
}

TEST_F(Modrinth, AProjectReachedAgainByItsChosenVersionIdIsTheSameProject) {
  // B names A's version by id, and C names B again without one: both are the versions chosen.
  publish({"AAAAAAAA", "AAAAAAA1", "alpha", {required("BBBBBBBB"), required("CCCCCCCC")}});
  publish({"BBBBBBBB", "BBBBBBB1", "beta", {required("", "AAAAAAA1")}});
  publish({"CCCCCCCC", "CCCCCCC1", "gamma", {required("BBBBBBBB", "BBBBBBB1")}});
  auto reply = install("AAAAAAAA", plain);
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(*reply, "Alpha와 필수 모드 2개를 설치했어요.");
  // Three projects, three downloads. The references by version id were recognised as versions
  // already chosen, so none of them led to a second fetch or to a conflict.
  EXPECT_EQ(modrinth.cdnCalls(), 3);
}

// Failures of the resolution: each leaves the mods folder exactly as it was and downloads
// nothing it need not.
TEST_F(Modrinth, ResolutionFailuresWriteNothing) {
  // The arrangement runs inside the loop, after publisher has been pointed at the fakes of that
  // case. It is a function for that reason, and must publish through publish or wrongDigest.
  struct failureCase {
    std::string name;
    std::function<void()> arrange;
    std::string project;
    std::string error;
  };
  auto wrongDigest = [&](modListing listing) {
    auto v = versionOf(listing);
    // 128 hexadecimal digits are the right length for a SHA-512, so the listing is well formed and
    // the mismatch is found by comparing it with the file.
    v.files[0].sha512 = std::string(128, 'a');
    publisher->project(listing.project);
    publisher->version(v);
  };
  const std::vector<failureCase> cases{
      {"two version ids of one project",
       [&] {
         // Alpha pins BBBBBBB1 and gamma pins BBBBBBB2 of the same project. Beta is settled first,
         // so the conflict comes to light two levels down, when gamma's dependency is followed.
         publish({"AAAAAAAA", "AAAAAAA1", "alpha", {required("BBBBBBBB", "BBBBBBB1"), required("CCCCCCCC")}});
         publish({"BBBBBBBB", "BBBBBBB1", "beta"});
         publish({"BBBBBBBB", "BBBBBBB2", "beta"});
         publish({"CCCCCCCC", "CCCCCCC1", "gamma", {required("BBBBBBBB", "BBBBBBB2")}});
       },
       "AAAAAAAA", "필수 모드가 서로 다른 버전을 요구해요."},
      {"a server-only dependency",
       [&] {
         // The project record decides here: its client side is "unsupported", although the version
         // itself fits the game and the loader. The error shows the version's name, "Server 1.0".
         publish({"AAAAAAAA", "AAAAAAA1", "alpha", {required("SSSSSSSS")}});
         publish({"SSSSSSSS", "SSSSSSS1", "server"}, "mod", "unsupported");
       },
       "AAAAAAAA", "클라이언트에 설치할 수 없는 모드예요 (Server 1.0)."},
      {"a dependency that is no mod",
       [&] {
         publish({"AAAAAAAA", "AAAAAAA1", "alpha", {required("PPPPPPPP")}});
         publish({"PPPPPPPP", "PPPPPPP1", "pack"}, "resourcepack", "required");
       },
       "AAAAAAAA", "클라이언트에 설치할 수 없는 모드예요 (Pack 1.0)."},
      {"a bad SHA-512 of the mod itself",
       [&] {
         wrongDigest({"AAAAAAAA", "AAAAAAA1", "alpha"});
       },
       "AAAAAAAA", "Modrinth 파일의 SHA-512가 일치하지 않아요 (Alpha 1.0)."},
      {"a bad SHA-512 of a dependency after a good one",
       [&] {
         // Beta has been downloaded and verified when gamma fails. Nothing may be written for
         // beta, which shows that verified files wait until the whole tree is resolved.
         publish({"AAAAAAAA", "AAAAAAA1", "alpha", {required("BBBBBBBB"), required("CCCCCCCC")}});
         publish({"BBBBBBBB", "BBBBBBB1", "beta"});
         wrongDigest({"CCCCCCCC", "CCCCCCC1", "gamma"});
       },
       "AAAAAAAA", "Modrinth 파일의 SHA-512가 일치하지 않아요 (Gamma 1.0)."},
      {"a dependency without ids",
       [&] {
         // Neither a project nor a version is given, so there is nothing to look up. The error
         // names alpha, the mod whose dependency cannot be found.
         publish({"AAAAAAAA", "AAAAAAA1", "alpha", {required("", "")}});
       },
       "AAAAAAAA", "Alpha의 필수 모드 다운로드 정보를 찾지 못했어요."},
      {"a dependency with a malformed project id",
       [&] {
         publish({"AAAAAAAA", "AAAAAAA1", "alpha", {required("../../x")}});
       },
       "AAAAAAAA", "Modrinth 프로젝트 ID가 올바르지 않아요."},
      {"a dependency with a malformed version id",
       [&] {
         // Unchecked, the question mark would start a query in the address; the id is refused as
         // malformed instead.
         publish({"AAAAAAAA", "AAAAAAA1", "alpha", {required("BBBBBBBB", "BBBBBBB1?x=1")}});
       },
       "AAAAAAAA", "Modrinth 버전 ID가 올바르지 않아요."},
      {"two projects with one mod id",
       [&] {
         // Two different projects whose JARs carry the same mod id. Project ids do not reveal
         // this; it shows once both files have been read.
         publish({"AAAAAAAA", "AAAAAAA1", "alpha", {required("BBBBBBBB"), required("CCCCCCCC")}});
         publish({"BBBBBBBB", "BBBBBBB1", "shared"});
         publish({"CCCCCCCC", "CCCCCCC1", "shared"});
       },
       "AAAAAAAA", "설치할 모드의 ID가 중복돼요 (shared)."},
      {"no release for the game version",
       [&] {
         // A version found through a project's list has to be a release. A beta for the right game
         // is passed over and leaves nothing to choose.
         publish({"AAAAAAAA", "AAAAAAA1", "alpha", {}, "1.20.1", "beta"});
       },
       "AAAAAAAA", "Minecraft 1.20.1과 호환되는 Fabric JAR 버전을 찾지 못했어요 (AAAAAAAA)."},
      {"a pinned version for another game",
       [&] {
         // Pinning a version does not lift the demand that it fit the profile's game. The
         // dependency gave no project id, so the parentheses in the error stay empty.
         publish({"AAAAAAAA", "AAAAAAA1", "alpha", {required("", "BBBBBBB1")}});
         publish({"BBBBBBBB", "BBBBBBB1", "beta", {}, "1.19.4"});
       },
       "AAAAAAAA", "Minecraft 1.20.1과 호환되는 Fabric JAR 버전을 찾지 못했어요 ()."},
      {"a project missing on Modrinth", [] {}, "AAAAAAAA", "api.modrinth.com 응답 오류 (HTTP 404)"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    testFolder folder;
    httpsFake ownFake;
    // Each case gets fresh services and a mods folder with one unrelated mod in it.
    dataPaths own{folder.path(), folder.path() / ".minecraft"};
    // The unrelated mod makes the folder exist before the install, so the snapshots compare its
    // contents and not merely its absence.
    ASSERT_TRUE(atomicWrite(own.modsDir(plain.ID) / "local-other.jar", fabricJar("other")));
    auto before = snapshot(own.modsDir(plain.ID));
    modrinthFake ownModrinth(ownFake);
    httpClient ownClient(ownFake.settings());
    // Set before arrange and reset straight after the install. The reset has to come before the
    // first ASSERT that can leave the test, since the fake pointed at lives for one turn of the
    // loop.
    publisher = &ownModrinth;
    testCase.arrange();
    auto reply = installDiscovered(own, ownClient, testCase.project, plain);
    publisher = &modrinth;
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().text, testCase.error);
    EXPECT_EQ(snapshot(own.modsDir(plain.ID)), before);
  }
}

TEST_F(Modrinth, AnInstalledDependencyDecidesByItsStateAndItsBytes) {
  // The same bytes as the JAR published for beta further down. The pinned case depends on that: an
  // installed file satisfies a pin when it is the pinned version's own file.
  const std::string betaJar = fabricJar("beta", "Beta", "1.0");
  publish({"AAAAAAAA", "AAAAAAA1", "alpha", {required("BBBBBBBB")}});
  // The counterpart of alpha: it asks for one exact version of beta, where alpha takes any.
  publish({"PPPPPPPP", "PPPPPPP1", "pinned", {required("BBBBBBBB", "BBBBBBB1")}});
  publish({"BBBBBBBB", "BBBBBBB1", "beta"});
  struct installedCase {
    std::string name;
    std::string file;   // in the mods folder
    std::string bytes;  // of that file
    std::string project;
    std::string reply;  // "" when an error is expected
    std::string error;
  };
  // The rows go from the state of the installed mod to its bytes. Disabled refuses at once, also
  // when the id differs in letter case; enabled is enough for an open dependency, even at 0.9; a
  // pinned one needs the exact file. Errors use the name inside the installed JAR, "Old Beta", and
  // not the one on Modrinth.
  const std::vector<installedCase> cases{
      {"disabled", "beta.jar.disabled", betaJar, "AAAAAAAA", "",
       "필요한 Beta 모드가 꺼져 있어요. 먼저 켜 주세요."},
      {"disabled, another id case", "Beta.JAR.disabled", fabricJar("BETA", "Old Beta"), "AAAAAAAA", "",
       "필요한 Old Beta 모드가 꺼져 있어요. 먼저 켜 주세요."},
      {"enabled, any version", "local-beta.jar", fabricJar("beta", "Old Beta", "0.9"), "AAAAAAAA",
       "Alpha 설치를 완료했어요.", ""},
      {"enabled, the pinned version's very bytes", "modrinth-BBBBBBBB.jar", betaJar, "PPPPPPPP",
       "Pinned 설치를 완료했어요.", ""},
      {"enabled, another file than the pinned version's", "local-beta.jar",
       fabricJar("beta", "Old Beta", "0.9"), "PPPPPPPP", "", "Old Beta의 다른 버전이 이미 설치돼 있어요."},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    std::error_code ignored;
    // The folder is shared by the cases, so each one starts by clearing it. The error code is
    // ignored because the folder may not exist yet.
    fs::remove_all(mods(plain), ignored);
    put(plain, testCase.file, testCase.bytes);
    put(plain, "local-other.jar", fabricJar("other"));
    auto before = snapshot(mods(plain));
    // The fake is shared as well, so downloads are counted as a difference: the requested mod and
    // beta make two in each case.
    int cdnBefore = modrinth.cdnCalls();
    auto reply = install(testCase.project, plain);
    // Beta is fetched once to read its id, and never written.
    EXPECT_EQ(modrinth.cdnCalls() - cdnBefore, 2);
    if (testCase.reply.empty()) {
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error().text, testCase.error);
      EXPECT_EQ(snapshot(mods(plain)), before);
      continue;
    }
    ASSERT_TRUE(reply) << reply.error().text;
    EXPECT_EQ(*reply, testCase.reply);
    auto after = snapshot(mods(plain)).value();
    // Exactly one file is new, the requested mod. Taking it out of the second snapshot must give
    // back the first, so the installed beta was neither replaced nor joined by a second copy.
    EXPECT_EQ(after.size(), before->size() + 1);
    after.erase("modrinth-" + testCase.project + ".jar");
    EXPECT_EQ(after, *before);
  }
}

TEST_F(Modrinth, TheClientRuntimeProvidesItsModsUnlessAnotherVersionIsPinned) {
  // Sodium is carried on 1.21.11: nothing is asked of Modrinth at all.
  auto reply = install(sodiumProject, runtime);
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(*reply, "이 모드가 이미 설치되어 있어요.");
  EXPECT_TRUE(fake.received().empty());
  EXPECT_FALSE(fs::exists(mods(runtime)));

  // A version pinned by id is compared with the carried file by the digest Modrinth lists for it.
  publishCarriedSodium("Sod1umV1");
  // This version keeps the digest of its own test JAR, so it cannot match the carried file.
  // Pinning it is what makes the install of the third mod below fail.
  modrinth.version(versionOf({sodiumProject, "Sod1umV2", "sodium", {}, "1.21.11"}));
  publish({"XXXXXXXX", "XXXXXXX1", "extra", {required(sodiumProject, "Sod1umV1")}, "1.21.11"});
  publish({"YYYYYYYY", "YYYYYYY1", "why", {required(sodiumProject, "Sod1umV2")}, "1.21.11"});
  // Requires Sodium without a version, which the carried one satisfies whatever its digest.
  publish({"ZZZZZZZZ", "ZZZZZZZ1", "zed", {required(sodiumProject)}, "1.21.11"});

  EXPECT_EQ(install("XXXXXXXX", runtime).value(), "Extra 설치를 완료했어요.");
  EXPECT_EQ(install("ZZZZZZZZ", runtime).value(), "Zed 설치를 완료했어요.");
  // Taken after two installs that succeeded, so the refusal that follows has to leave their files
  // alone.
  auto before = snapshot(mods(runtime));
  auto other = install("YYYYYYYY", runtime);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().text, "Sodium의 내장 버전과 의존 모드가 요구하는 버전이 달라요.");
  EXPECT_EQ(snapshot(mods(runtime)), before);
  EXPECT_EQ(modrinthFiles(runtime),
            (std::vector<std::string>{"modrinth-XXXXXXXX.jar", "modrinth-ZZZZZZZZ.jar"}));
  // Sodium's own file was never fetched, nor its project record.
  for (const auto& request : requests())
    EXPECT_EQ(request.find(sodiumProject + std::string("/versions")), std::string::npos);
  EXPECT_EQ(fake.calls(api, "/v2/project/" + std::string(sodiumProject)), 0);

  // Where the runtime does not carry it, Sodium is a mod like any other.
  modrinth.project(sodiumProject);
  // Of the Sodium versions published by now this is the one listed for 1.20.1, the game of the
  // plain profile; the other two are for 1.21.11 and do not fit.
  modrinth.version(versionOf({sodiumProject, "Sod1umV0", "sodium"}));
  EXPECT_EQ(install(sodiumProject, plain).value(), "Sodium 설치를 완료했어요.");
  EXPECT_EQ(modrinthFiles(plain), (std::vector<std::string>{"modrinth-AANobbMI.jar"}));
}

TEST_F(Modrinth, AModTheRuntimeCarriesFromElsewhereIsFoundByItsId) {
  // On 1.21.4 Fabric API comes from the Fabric Maven, so its project is not recognised by
  // address; the downloaded JAR's id meets the runtime's locked row instead.
  profile maven{"custom-2", "maven", "1.21.4", "fabric", 4};
  publish({"AAAAAAAA", "AAAAAAA1", "alpha", {required("P7dR8mSH")}, "1.21.4"});
  publish({"P7dR8mSH", "FaBr1cV1", "fabric-api", {}, "1.21.4"});
  publish({"PPPPPPPP", "PPPPPPP1", "pinned", {required("P7dR8mSH", "FaBr1cV1")}, "1.21.4"});
  // Fabric API is downloaded to learn its id and then left out of the plan, as the reply shows by
  // counting no required mod.
  EXPECT_EQ(install("AAAAAAAA", maven).value(), "Alpha 설치를 완료했어요.");
  // Pinned, the runtime's file must be those bytes; the runtime folder has none yet.
  auto pinned = install("PPPPPPPP", maven);
  // The pin asks for particular bytes and the runtime folder holds no file to compare, so the
  // dependency counts as another version. The name in the error, "Fabric API", is that of the
  // runtime's row; the test JAR would have said "Fabric-api".
  ASSERT_FALSE(pinned);
  EXPECT_EQ(pinned.error().text, "Fabric API의 다른 버전이 이미 설치돼 있어요.");
  EXPECT_EQ(modrinthFiles(maven), (std::vector<std::string>{"modrinth-AAAAAAAA.jar"}));
}

TEST_F(Modrinth, AVersionSettledOnceIsNotAskedForAgain) {
  // Alpha names the carried Sodium's own version, by project and version and by version alone,
  // and its own chosen version, each a hundred times.
  publishCarriedSodium("Sod1umV1");
  std::vector<versionDependency> needs;
  // Three hundred dependencies that come down to two versions. Taken one by one they would far
  // exceed the bound on requests, so the install succeeds because settled answers are reused.
  for (int i = 0; i < 100; ++i) {
    needs.push_back(required(sodiumProject, "Sod1umV1"));
    needs.push_back(required("", "Sod1umV1"));
    needs.push_back(required("", "AAAAAAA1"));
  }
  publish({"AAAAAAAA", "AAAAAAA1", "alpha", needs, "1.21.11"});
  auto reply = install("AAAAAAAA", runtime);
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(*reply, "Alpha 설치를 완료했어요.");
  // Alpha's three documents and one question about the pinned Sodium. The references to alpha's
  // own version cost nothing, since that version was chosen before its dependencies were followed.
  EXPECT_EQ(requests(),
            (std::vector<std::string>{"api /v2/project/AAAAAAAA/version", "api /v2/project/AAAAAAAA",
                                      "cdn /data/AAAAAAAA/versions/AAAAAAA1/alpha-1.0.jar",
                                      "api /v2/version/Sod1umV1"}));
}

TEST_F(Modrinth, TheRequestsOfOneInstallAreBoundedEvenWhenNoProjectIsAdded) {
  // Each of a hundred distinct versions is listed with the carried Sodium's digest, so each one
  // settles without adding a project; only the bound ends the install.
  const auto carried = performanceMods("1.21.11").value();
  const auto sodium =
      std::find_if(carried.begin(), carried.end(), [](const auto& m) { return m.ID == "sodium"; });
  ASSERT_NE(sodium, carried.end());
  std::vector<versionDependency> needs;
  // Alpha takes three requests and each version one more, up to 103 in all. The limit has to lie
  // below that for the test to reach it; raise this count if the limit grows.
  for (int i = 0; i < 100; ++i) {
    // Starting at 1000 keeps the number at four digits, so the ids run from SodV1000 to SodV1099
    // and stay at the eight characters an id must have.
    const std::string id = "SodV" + std::to_string(1000 + i);
    fakeModVersion pinned = versionOf({sodiumProject, id, "sodium", {}, "1.21.11"});
    pinned.files[0].sha512 = sodium->SHA512;
    modrinth.version(pinned);
    // Alternates between naming the project together with the version and naming the version
    // alone, so that both ways of pinning count towards the bound.
    needs.push_back(required(i % 2 ? sodiumProject : "", id));
  }
  publish({"AAAAAAAA", "AAAAAAA1", "alpha", needs, "1.21.11"});
  auto reply = install("AAAAAAAA", runtime);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().text, "한 번에 설치할 수 있는 의존 모드 수를 초과했어요.");
  // The limit was met while resolving, before anything was written, so not even the folder exists.
  EXPECT_FALSE(fs::exists(mods(runtime)));
  // Not one request past the bound.
  EXPECT_EQ(static_cast<int>(fake.received().size()), discoveredRequestLimit);
}

TEST_F(Modrinth, TwentyFourProjectsFitAndTheTwentyFifthIsRefused) {
  // Publishes a root that requires a number of independent projects, all one level deep. Ids start
  // with the first letter of the root, so two trees share no projects.
  auto publishTree = [&](const std::string& root, int dependencies) {
    std::vector<versionDependency> needs;
    for (int i = 0; i < dependencies; ++i) {
      // Adding a million and dropping the leading 1 pads the number to six digits: 7 gives 1000007
      // and then 000007. With the root's letter and a D in front the project id is FD000007, eight
      // characters.
      std::string number = std::to_string(1000000 + i).substr(1);
      std::string project = root.substr(0, 1) + "D" + number;
      std::string version = root.substr(0, 1) + "V" + number;
      publish({project, version, lowerASCII(root.substr(0, 1)) + "dep" + std::to_string(i)});
      needs.push_back(required(project));
    }
    publish({root, root.substr(0, 7) + "1", lowerASCII(root), needs});
  };
  // The limit counts the requested mod: 23 dependencies and the root make 24, which fits. The next
  // tree has one dependency more and makes 25.
  publishTree("FITSFITS", 23);
  publishTree("OVEROVER", 24);
  auto fits = install("FITSFITS", plain);
  ASSERT_TRUE(fits) << fits.error().text;
  EXPECT_EQ(*fits, "Fitsfits와 필수 모드 23개를 설치했어요.");
  EXPECT_EQ(modrinthFiles(plain).size(), 24u);

  // The folder already holds the 24 files of the tree that fitted, so the refusal is checked
  // against a folder with contents.
  auto before = snapshot(mods(plain));
  // The first tree made requests of its own, so the second is measured as a difference: 24
  // projects at three documents each, 72, with nothing asked for the 25th.
  int requestsBefore = static_cast<int>(fake.received().size());
  auto over = install("OVEROVER", plain);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text, "한 번에 설치할 수 있는 의존 모드 수를 초과했어요.");
  EXPECT_EQ(snapshot(mods(plain)), before);
  // The 25th is refused before anything is asked about it: 24 projects, three documents each.
  EXPECT_EQ(static_cast<int>(fake.received().size()) - requestsBefore, 24 * 3);
}

TEST_F(Modrinth, AFileInTheWayTakesBackWhatTheInstallWrote) {
  publish({"AAAAAAAA", "AAAAAAA1", "alpha", {required("BBBBBBBB"), required("CCCCCCCC")}});
  publish({"BBBBBBBB", "BBBBBBB1", "beta"});
  publish({"CCCCCCCC", "CCCCCCC1", "gamma"});
  struct strayCase {
    std::string name;
    std::function<void()> place;
    std::string error;
  };
  // Dependencies are written before the mod that needs them, in the order listed. A file in
  // alpha's place is therefore met after beta and gamma were written, and a folder in gamma's
  // place after beta was.
  const std::vector<strayCase> cases{
      {"a stray file under the requested mod's name",
       [&] { put(plain, "modrinth-AAAAAAAA.jar", "not a jar"); }, "Alpha 설치 경로에 파일이 있어요."},
      {"a folder under a dependency's name",
       [&] { fs::create_directories(mods(plain) / "modrinth-CCCCCCCC.jar"); },
       "Gamma 설치 경로에 파일이 있어요."},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    std::error_code ignored;
    // Each case begins with an empty folder. Otherwise what stood in the way in the first case
    // would decide the second as well.
    fs::remove_all(mods(plain), ignored);
    testCase.place();
    auto before = snapshot(mods(plain));
    auto reply = install("AAAAAAAA", plain);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().text, testCase.error);
    // Beta (and Gamma) were written before the file in the way was met, and are gone again.
    EXPECT_EQ(snapshot(mods(plain)), before);
  }
}

TEST_F(Modrinth, AFailedWriteTakesBackWhatTheInstallWrote) {
#ifdef _WIN32
  // The POSIX limit makes a write fail partway through, which the arrangement below depends on.
  GTEST_SKIP() << "a write is made to fail through the POSIX file size limit";
#else
  // Beta is small and written first; Alpha is larger than the file size limit set below, so its
  // write fails halfway.
  publish({"BBBBBBBB", "BBBBBBB1", "beta"});
  // Registered by hand because publish offers no way to pass a JAR, and alpha's has to be padded
  // to a given size.
  modrinth.project("AAAAAAAA");
  // 256 KiB of padding against a limit of 64 KiB: alpha cannot be written in full, while beta's
  // small JAR fits and is written before it.
  modrinth.version(versionOf({"AAAAAAAA", "AAAAAAA1", "alpha", {required("BBBBBBBB")}},
                             fabricJar("alpha", "Alpha", "1.0", 256 * 1024)));
  put(plain, "local-other.jar", fabricJar("other"));
  auto before = snapshot(mods(plain));
  // Starts out as a success, so the ASSERT_FALSE after the call holds only if the install ran and
  // failed.
  result<std::string> reply = std::string();
  // The limit is set around the install alone; the setup and both snapshots are made outside it.
  withFileSizeLimit(64 * 1024, [&] { reply = install("AAAAAAAA", plain); });
  ASSERT_FALSE(reply);
  // Beta is gone again, no part of alpha remains, and the unrelated mod is untouched.
  EXPECT_EQ(snapshot(mods(plain)), before);
#endif
}

TEST_F(Modrinth, ALinkInTheWayCountsWithoutBeingFollowed) {
  KESTRO_SKIP_WITHOUT_SYMBOLIC_LINKS();
  publish({"AAAAAAAA", "AAAAAAA1", "alpha"});
  // The folder has to exist before a link can be placed in it; an install would create it only
  // when writing.
  fs::create_directories(mods(plain));
  // The link points to a file that does not exist. A check that followed it would report the path
  // as free, so the link itself has to count as something in the way.
  makeTestLink(data.path() / "nowhere.jar", mods(plain) / "modrinth-AAAAAAAA.jar");
  auto reply = install("AAAAAAAA", plain);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().text, "Alpha 설치 경로에 파일이 있어요.");
  // Writing through the link would have created its target outside the mods folder.
  EXPECT_FALSE(fs::exists(data.path() / "nowhere.jar"));
}

TEST_F(Modrinth, TheChoiceOfVersionFollowsItsRulesInOrder) {
  // Lists served as they are, so the launcher's own checks are what decides.
  auto document = [&](const std::string& id, std::function<void(fakeModVersion&)> change) {
    fakeModVersion v = versionOf({"AAAAAAAA", id, "alpha"});
    change(v);
    // Returns the document without registering it. The cases put such documents into a list served
    // as it is, so the fake does no filtering of its own.
    return modrinth.versionDocument(v);
  };
  auto keep = [](fakeModVersion&) {};
  // Nearly all the rows pair a version that breaks one rule with a second that fits: choosing
  // AAAAAAA2 shows that the first was skipped and that the search went on.
  struct choiceCase {
    std::string name;
    jsonValue list;
    std::string chosen;  // version id; "" when none fits
    std::string file = "alpha-1.0.jar";
  };
  const std::vector<choiceCase> cases{
      {"the first that fits", jsonValue::array({document("AAAAAAA1", keep), document("AAAAAAA2", keep)}),
       "AAAAAAA1"},
      {"a beta is skipped",
       jsonValue::array({document("AAAAAAA1", [](auto& v) { v.type = "beta"; }), document("AAAAAAA2", keep)}),
       "AAAAAAA2"},
      {"another game is skipped",
       jsonValue::array({document("AAAAAAA1",
                                  [](auto& v) {
                                    // Both resemble 1.20.1, one as its beginning and one as a
                                    // longer number starting with it. Neither may match, so games
                                    // are compared whole and not by prefix.
                                    v.games = {"1.20", "1.20.10"};
                                  }),
                         document("AAAAAAA2", keep)}),
       "AAAAAAA2"},
      {"another loader is skipped",
       jsonValue::array({document("AAAAAAA1",
                                  [](auto& v) {
                                    v.loaders = {"quilt", "forge"};
                                  }),
                         document("AAAAAAA2", keep)}),
       "AAAAAAA2"},
      {"another project is skipped",
       jsonValue::array(
           {document("AAAAAAA1", [](auto& v) { v.projectID = "BBBBBBBB"; }), document("AAAAAAA2", keep)}),
       "AAAAAAA2"},
      {"a malformed project id is skipped",
       jsonValue::array(
           {document("AAAAAAA1", [](auto& v) { v.projectID = "AAAAAAAA/"; }), document("AAAAAAA2", keep)}),
       "AAAAAAA2"},
      {"a primary file that is no JAR is skipped",
       jsonValue::array({document("AAAAAAA1", [](auto& v) { v.files[0].filename = "alpha.zip"; }),
                         document("AAAAAAA2", keep)}),
       "AAAAAAA2"},
      {"a JAR that is not primary is never used",
       jsonValue::array({document("AAAAAAA1",
                                  [](auto& v) {
                                    // The version does contain a JAR, but its primary file is a
                                    // ZIP. It yields no choice at all instead of falling back to
                                    // the other file.
                                    v.files[0].primary = false;
                                    v.files.push_back({"alpha-sources.zip", "zip", true, ""});
                                  })}),
       ""},
      {"the first primary JAR in any letter case",
       jsonValue::array({document("AAAAAAA1",
                                  [](auto& v) {
                                    // The first is a JAR but not primary, the second primary but
                                    // no JAR. The third is both, with its ending in capitals, and
                                    // is taken ahead of the fourth, which would fit as well.
                                    v.files = {{"alpha-dev.jar", "dev", false, ""},
                                               {"alpha.zip", "zip", true, ""},
                                               {"ALPHA.JAR", "upper", true, ""},
                                               {"second.jar", "second", true, ""}};
                                  })}),
       "AAAAAAA1", "ALPHA.JAR"},
      {"an empty list", jsonValue::array(), ""},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // Served under the same path in each turn, so each case replaces the list of the one before.
    fake.serve(api, "/v2/project/AAAAAAAA/version",
               fakeResponse{200, testCase.list.dump(), {{"Content-Type", "application/json"}}});
    auto chosen = modrinthVersion(client, "AAAAAAAA", "", plain);
    if (testCase.chosen.empty()) {
      ASSERT_FALSE(chosen);
      EXPECT_EQ(chosen.error().text,
                "Minecraft 1.20.1과 호환되는 Fabric JAR 버전을 찾지 못했어요 (AAAAAAAA).");
      continue;
    }
    ASSERT_TRUE(chosen) << chosen.error().text;
    EXPECT_EQ(chosen->version.ID, testCase.chosen);
    EXPECT_EQ(chosen->file.Filename, testCase.file);
  }

  // Asked by id, a beta or alpha will do, but the game and loader must still fit.
  modrinth.version(versionOf({"BBBBBBBB", "BBBBBBB1", "beta", {}, "1.20.1", "alpha"}));
  // Asked for by its id further down, this one must still be refused: it is listed for 1.19.2, and
  // an id lifts the demand for a release but not the one for the game.
  modrinth.version(versionOf({"BBBBBBBB", "BBBBBBB2", "beta", {}, "1.19.2"}));
  EXPECT_EQ(modrinthVersion(client, "", "BBBBBBB1", plain)->version.ID, "BBBBBBB1");
  // Giving the project as well changes nothing as long as it is the version's own. With another
  // project, as in the next check, the same version is refused.
  EXPECT_EQ(modrinthVersion(client, "BBBBBBBB", "BBBBBBB1", plain)->version.ID, "BBBBBBB1");
  EXPECT_EQ(modrinthVersion(client, "CCCCCCCC", "BBBBBBB1", plain).error().text,
            "Minecraft 1.20.1과 호환되는 Fabric JAR 버전을 찾지 못했어요 (CCCCCCCC).");
  EXPECT_EQ(modrinthVersion(client, "", "BBBBBBB2", plain).error().text,
            "Minecraft 1.20.1과 호환되는 Fabric JAR 버전을 찾지 못했어요 ().");
  // Three of the four questions concerned this version and each one reached the service, so
  // modrinthVersion keeps no answers between calls. Reuse happens within one install.
  EXPECT_EQ(fake.calls(api, "/v2/version/BBBBBBB1"), 3);
}

TEST_F(Modrinth, IdsReachNoURLBeforeTheyAreChecked) {
  // "../AAAAA" and "AAAA AAA" are eight characters long, so a check of the length alone would let
  // them through; the others fail by their length or by a letter outside ASCII.
  for (std::string id : {"", "AAAAAAA", "AAAAAAAAA", "../AAAAA", "AAAA AAA", "가AAAAAA"}) {
    EXPECT_EQ(install(id, plain).error().text, "유효한 Modrinth 모드를 선택해 주세요.") << id;
    // An empty id means "not given" to modrinthVersion, so a character is appended to make that
    // one malformed too. It also brings the seven-letter id to eight characters, again leaving the
    // character check to refuse it.
    EXPECT_EQ(modrinthVersion(client, id + "/", "", plain).error().text,
              "Modrinth 프로젝트 ID가 올바르지 않아요.")
        << id;
    EXPECT_EQ(modrinthVersion(client, "", id + "?", plain).error().text,
              "Modrinth 버전 ID가 올바르지 않아요.")
        << id;
  }
  // Only Fabric profiles take mods.
  EXPECT_EQ(install("AAAAAAAA", profile{"vanilla", "v", "1.20.1", "vanilla", 3}).error().text,
            "유효한 Modrinth 모드를 선택해 주세요.");
  // The id is valid here, so it is the loader of the profile that refuses. The message is the same
  // as for a malformed id.
  EXPECT_EQ(install("AAAAAAAA", profile{"forge", "f", "1.20.1", "forge", 3}).error().text,
            "유효한 Modrinth 모드를 선택해 주세요.");
  // Covers all the checks above: none of them led to a request.
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(Modrinth, OnlyRequiredDependenciesAreFollowed) {
  // None of the projects named here is published, and the last dependency has no ids at all.
  // Following any of them would make the install fail instead of adding a file.
  publish({"AAAAAAAA",
           "AAAAAAA1",
           "alpha",
           {versionDependency{"OOOOOOOO", "", "optional"}, versionDependency{"IIIIIIII", "", "incompatible"},
            versionDependency{"EEEEEEEE", "", "embedded"}, versionDependency{"", "", "optional"}}});
  EXPECT_EQ(install("AAAAAAAA", plain).value(), "Alpha 설치를 완료했어요.");
  // The version list, the project record and the file of alpha itself, with nothing asked about
  // the other projects.
  EXPECT_EQ(requests().size(), 3u);
}

// Large files are served from one shared copy: the fake would otherwise copy each several times.
// The listing gives the file's size only when listedSize says so.
void publishLarge(httpsFake& fake, modrinthFake& modrinth, const modListing& listing, std::string bytes,
                  std::int64_t listedSize = 0) {
  // The route below keeps a share of this, so the bytes outlive the function and stay available
  // for as long as the route does.
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  fakeModVersion v;
  v.id = listing.version;
  v.projectID = listing.project;
  v.games = {listing.game};
  // The file entry is left without bytes, so the digest has to be worked out here from the real
  // ones. A listed size of 0 stands for no size, which makes the launcher discover it while
  // downloading.
  v.files = {{listing.id + ".jar", "", true, digestHex(digestAlgorithm::sha512, *shared), listedSize}};
  v.dependencies = listing.needs;
  modrinth.project(listing.project);
  modrinth.version(v);
  fake.route(cdn, "/data/" + listing.project + "/versions/" + listing.version + "/" + listing.id + ".jar",
             [shared](const fakeRequest&) {
               // Each answer still makes one copy for its body; the shared bytes spare the copies
               // that storing them in the fake would add.
               return fakeResponse{200, *shared, {}};
             });
}

constexpr std::size_t mebibyte = 1 << 20;

TEST_F(Modrinth, AFileOverEightyMebibytesIsRefusedByTheDownload) {
  // One byte over the limit. The contents are no JAR, which does not matter: the download is cut
  // off before they would be read.
  publishLarge(fake, modrinth, {"BIGBIGBI", "BIGBIGB1", "big"}, std::string(80 * mebibyte + 1, 'x'));
  EXPECT_EQ(install("BIGBIGBI", plain).error().text, "다운로드 크기가 허용 범위를 초과했습니다.");
  EXPECT_FALSE(fs::exists(mods(plain)));
}

TEST_F(Modrinth, FilesThatFitOneByOneAreRefusedTogetherOverTwoHundredFiftySixMebibytes) {
  // Four JARs of 64 MiB and a bit.
  std::vector<versionDependency> needs;
  // Three dependencies here and the requested mod after the loop, four files in all. The last
  // character of each project id is carried into its version id, LARGEAA1 giving LARGEV01, so the
  // ids stay distinct.
  for (std::string project : {"LARGEAA1", "LARGEAA2", "LARGEAA3"}) {
    // The padding alone makes 64 MiB, so each JAR is a little larger and stays below the limit for
    // one file. Four times 64 is exactly the 256 allowed, and that little extra passes it.
    publishLarge(fake, modrinth, {project, "LARGEV0" + project.substr(7), lowerASCII(project)},
                 fabricJar(lowerASCII(project), "", "1.0", 64 * mebibyte));
    needs.push_back(required(project));
  }
  // The requested mod is published last because its list of dependencies has to be complete; it is
  // still the first to be downloaded.
  publishLarge(fake, modrinth, {"LARGEAA0", "LARGEA0V", "largeaa0", needs},
               fabricJar("largeaa0", "", "1.0", 64 * mebibyte));
  auto total = install("LARGEAA0", plain);
  ASSERT_FALSE(total);
  EXPECT_EQ(total.error().text, "한 번에 받을 수 있는 모드 파일 전체 크기를 초과했어요.");
  EXPECT_FALSE(fs::exists(mods(plain)));
  // Their listings give no sizes, so the fourth is asked for and cut off where the total ends.
  EXPECT_EQ(modrinth.cdnCalls(), 4);
}

TEST_F(Modrinth, AChainCountsEachFileBeforeWhatItRequiresAndStopsAtTheTotal) {
  // A requires B, B requires C, and so on: three files of 80 MiB, then D of 20 MiB, then E, each
  // listed with its size as Modrinth lists it. With A, B and C held, D's listing would pass the
  // total: it is not asked for, nor is E behind it.
  const std::vector<std::string> chain{"CHAINAAA", "CHAINBBB", "CHAINCCC", "CHAINDDD", "CHAINEEE"};
  for (std::size_t i = 0; i < chain.size(); ++i) {
    std::vector<versionDependency> needs;
    // Each project requires the next one and the last requires none, which gives a chain and not a
    // tree.
    if (i + 1 < chain.size()) needs.push_back(required(chain[i + 1]));
    // Three times 80 makes 240 MiB, within the total of 256; the 20 of the fourth would bring it
    // to 260. The fifth is tiny and would fit, but it is reached through the fourth alone.
    std::string jar = fabricJarOfSize(lowerASCII(chain[i]), i < 3    ? 80 * mebibyte
                                                            : i == 3 ? 20 * mebibyte
                                                                     : 1024);
    // Read into a variable first, because the JAR is moved from in the call below and the order in
    // which arguments are evaluated is not fixed.
    const auto listed = static_cast<std::int64_t>(jar.size());
    publishLarge(fake, modrinth, {chain[i], chain[i].substr(0, 7) + "1", lowerASCII(chain[i]), needs},
                 std::move(jar), listed);
  }
  auto reply = install(chain[0], plain);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().text, "한 번에 받을 수 있는 모드 파일 전체 크기를 초과했어요.");
  EXPECT_FALSE(fs::exists(mods(plain)));
  std::vector<std::string> downloads;
  // A target begins with "/data/", six characters, followed by the project id of eight.
  for (const auto& target : modrinth.requestedTargets(cdn)) downloads.push_back(target.substr(6, 8));
  EXPECT_EQ(downloads, (std::vector<std::string>{"CHAINAAA", "CHAINBBB", "CHAINCCC"}));
}

// The two byte limits of an install, each met exactly and passed by one byte. The total is met
// with a small file on top of what the install has already planned. The sizes are written out
// here, so that a change of the launcher's own constants shows.
TEST_F(Modrinth, TheLimitsTakeExactlyTheirSizeAndRefuseOneByteMore) {
  constexpr std::int64_t totalLimit = 256 * mebibyte;
  constexpr std::size_t fileLimit = 80 * mebibyte;
  // Small enough that planned bytes and not its own size decide the result. The sizes below are
  // worked out from what the helper returned.
  const std::string small = fabricJarOfSize("small", 4096);
  struct limitCase {
    std::string name;
    std::string jar;
    std::int64_t listedSize;      // 0: not listed
    std::int64_t plannedAlready;  // by the install before this file
    std::string error;            // "" when the file is taken
    int downloads;
  };
  const std::int64_t smallSize = static_cast<std::int64_t>(small.size());
  // The total allows 268435456 bytes. With the small file of 4096, 268431360 planned before it
  // meets the total and 268431361 passes it. A listed size refuses the file without a download;
  // without one it has to be asked for first, hence 0 and 1 in the last column.
  const std::vector<limitCase> cases{
      {"the total met, size listed", small, smallSize, totalLimit - smallSize, "", 1},
      {"the total met, no size listed", small, 0, totalLimit - smallSize, "", 1},
      {"the total passed, size listed", small, smallSize, totalLimit - smallSize + 1,
       "한 번에 받을 수 있는 모드 파일 전체 크기를 초과했어요.", 0},
      {"the total passed, no size listed", small, 0, totalLimit - smallSize + 1,
       "한 번에 받을 수 있는 모드 파일 전체 크기를 초과했어요.", 1},
      {"a file of exactly 80 MiB", fabricJarOfSize("big", fileLimit), 0, 0, "", 1},
      {"a file of 80 MiB and one byte", fabricJarOfSize("big", fileLimit + 1), 0, 0,
       "다운로드 크기가 허용 범위를 초과했습니다.", 1},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // Each case has its own services, so the download count starts at zero and no earlier JAR is
    // served under the same ids.
    httpsFake ownFake;
    modrinthFake ownModrinth(ownFake);
    httpClient ownClient(ownFake.settings());
    publishLarge(ownFake, ownModrinth, {"LIMITAAA", "LIMITAA1", "limit"}, testCase.jar, testCase.listedSize);
    // Starting from a given number of planned bytes stands in for files already held, so the total
    // can be tested to the byte without building 256 MiB of them.
    modSetup setup{
        .client = ownClient, .paths = paths, .target = plain, .plannedBytes = testCase.plannedAlready};
    auto resolved = setup.resolve("LIMITAAA", "");
    EXPECT_EQ(ownModrinth.cdnCalls(), testCase.downloads);
    if (!testCase.error.empty()) {
      ASSERT_FALSE(resolved);
      EXPECT_EQ(resolved.error().text, testCase.error);
      // A refused file is not left in the plan, so nothing could be written from it later.
      EXPECT_TRUE(setup.installs.empty());
      continue;
    }
    ASSERT_TRUE(resolved) << resolved.error().text;
    ASSERT_EQ(setup.installs.size(), 1u);
    EXPECT_EQ(setup.installs[0].data, testCase.jar);
    // An accepted file is added to what was planned before it, so in the first two cases the sum
    // comes to exactly the limit.
    EXPECT_EQ(setup.plannedBytes, testCase.plannedAlready + static_cast<std::int64_t>(testCase.jar.size()));
  }
}

// The search: what is asked of Modrinth, exactly.
TEST_F(Modrinth, TheSearchAsksForTheProfilesVersionAndKind) {
  // The second hit has no description, author or downloads, so the count of two also shows that
  // such a hit is kept.
  modrinth.searchHits({{"AAAAAAAA", "Alpha", "첫 번째", "someone", 12345}, {"BBBBBBBB", "Beta", "", "", 0}});
  struct searchCase {
    std::string query;
    std::string type;
    std::string target;
  };
  // Decoded, this is a list of four conditions: the game version, the project type mod, the
  // category fabric, and a client side other than unsupported.
  const std::string modFacets =
      "facets=%5B%5B%22versions%3A1.20.1%22%5D%2C%5B%22project_type%3Amod%22%5D%2C%5B%22categories%3Afabric%"
      "22%5D%2C%"
      "5B%22client_side%21%3Dunsupported%22%5D%5D";
  // A resource pack is asked for by version and type alone; the loader and the client side are
  // left out.
  const std::string packFacets =
      "facets=%5B%5B%22versions%3A1.20.1%22%5D%2C%5B%22project_type%3Aresourcepack%22%5D%5D";
  // Text that is empty after trimming sorts by downloads, any other by relevance. Trimming covers
  // the ideographic space U+3000 as well as tabs and spaces, and an empty type means mod. In the
  // fourth row & and % become %26 and %25, so typed text cannot add a parameter of its own.
  const std::vector<searchCase> cases{
      {"", "mod", "/v2/search?" + modFacets + "&index=downloads&limit=18&query="},
      {"  \t\u3000", "", "/v2/search?" + modFacets + "&index=downloads&limit=18&query="},
      {"  sodium extra  ", "mod", "/v2/search?" + modFacets + "&index=relevance&limit=18&query=sodium+extra"},
      {"소듐 & 100%", "mod",
       "/v2/search?" + modFacets + "&index=relevance&limit=18&query=%EC%86%8C%EB%93%90+%26+100%25"},
      {"pack", "resourcepack", "/v2/search?" + packFacets + "&index=relevance&limit=18&query=pack"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.query + "/" + testCase.type);
    // All the cases share one fake, so each is checked to have added exactly one request.
    std::size_t before = fake.received().size();
    auto hits = searchProjects(client, testCase.query, testCase.type, plain);
    ASSERT_TRUE(hits) << hits.error().text;
    ASSERT_EQ(hits->size(), 2u);
    EXPECT_EQ((*hits)[0].ID, "AAAAAAAA");
    EXPECT_EQ((*hits)[0].Downloads, 12345);
    ASSERT_EQ(fake.received().size(), before + 1);
    EXPECT_EQ(fake.received().back().target, testCase.target);
  }
}

TEST_F(Modrinth, TheSearchTextIsCountedInCodePointsAndHitsAreReadInAnyLetterCase) {
  // Eighty Hangul syllables take three bytes each in UTF-8, 240 in all. A limit counted in bytes
  // would refuse this text.
  const std::string korean80 = [] {
    std::string text;
    for (int i = 0; i < 80; ++i) text += "가";
    return text;
  }();
  ASSERT_EQ(codePoints(korean80).size(), 80u);
  // The key is spelled "Hits", with a capital, and is expected to be read all the same. The
  // download count is 2 to the power of 53 plus 1, which a double cannot hold, so it comes through
  // intact only if it is kept as an integer.
  fake.serve(api, "/v2/search",
             fakeResponse{200,
                          R"({"Hits":[{"project_id":"AAAAAAAA","title":"T","description":"D","author":"A",)"
                          R"("downloads":9007199254740993,"slug":"x"}],"offset":0})",
                          {}});
  // The spaces around it bring the text to 82 characters; it is accepted because trimming comes
  // before counting.
  auto accepted = searchProjects(client, " " + korean80 + " ", "mod", plain);
  ASSERT_TRUE(accepted) << accepted.error().text;
  ASSERT_EQ(accepted->size(), 1u);
  EXPECT_EQ((*accepted)[0].Downloads, 9007199254740993);
  // The slug and the offset of the answer do not appear: the reply is built from the fields the
  // launcher reads, not passed on as it came.
  EXPECT_EQ(encodeReply(toJSON(*accepted)),
            "[{\"project_id\":\"AAAAAAAA\",\"title\":\"T\",\"description\":\"D\",\"author\":\"A\","
            "\"downloads\":9007199254740993}]\n");
  std::size_t before = fake.received().size();
  // One character too many in each, once in Hangul and once in ASCII, so both are counted the same
  // way.
  for (std::string over : {korean80 + "가", std::string(81, 'a')}) {
    auto refused = searchProjects(client, over, "mod", plain);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "검색어는 80자까지 입력할 수 있어요.");
  }
  EXPECT_EQ(fake.received().size(), before);
  // No hits at all is an empty list, never null.
  fake.serve(api, "/v2/search", fakeResponse{200, R"({"total_hits":0})", {}});
  // The answer has no list of hits at all. The page still gets an array, so it can go through the
  // result without a check for null.
  EXPECT_EQ(encodeReply(toJSON(searchProjects(client, "", "mod", plain).value())), "[]\n");
  fake.serve(api, "/v2/search", fakeResponse{503, "busy", {}});
  EXPECT_EQ(searchProjects(client, "", "mod", plain).error().text, "api.modrinth.com 응답 오류 (HTTP 503)");
}

// Through the launcher's own routes, as the page calls them.
class ModrinthRoutes : public ::testing::Test {
 protected:
  serverResponse post(std::string body) { return test.postAction(std::move(body)); }
  // Calls the handler directly with the query already split into its parts, so no socket and no
  // parsing of an address is involved.
  serverResponse search(const std::string& id, const std::string& type, const std::string& q) {
    auto request = test.request("GET", "/api/modrinth");
    request.query = {{"id", id}, {"q", q}, {"type", type}};
    return test.handler->handle(request);
  }

  // The launcher at the end is built from the data folder and from the settings of this fake, so
  // both must be declared above it. Its requests to Modrinth then end up here.
  httpsFake fake;
  modrinthFake modrinth{fake};
  testFolder data;
  testLauncher test{data.path(), fake.settings()};
};

TEST_F(ModrinthRoutes, TheDiscoverInstallActionInstallsTheTree) {
  fakeModVersion alpha;
  alpha.id = "AAAAAAA1";
  alpha.projectID = "AAAAAAAA";
  alpha.games = {"1.20.1"};
  alpha.files = {{"alpha.jar", fabricJar("alpha", "Alpha"), true, ""}};
  alpha.dependencies = {required("BBBBBBBB")};
  // Copied to keep the game version. Id, project, files and dependencies are all replaced below;
  // left as it was, the list would make beta require itself.
  fakeModVersion beta = alpha;
  beta.id = "BBBBBBB1";
  beta.projectID = "BBBBBBBB";
  beta.files = {{"beta.jar", fabricJar("beta", "Beta"), true, ""}};
  beta.dependencies = {};
  modrinth.project("AAAAAAAA");
  modrinth.project("BBBBBBBB");
  modrinth.version(alpha);
  modrinth.version(beta);
  // The profile is named by its id alone; the files are expected in the folder of that id under
  // instances.
  auto reply = post(
      R"({"action":"mod-discover-install","id":"quick-fabric-1.20.1","item":"AAAAAAAA","projectType":"mod"})");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "{\"message\":\"Alpha와 필수 모드 1개를 설치했어요.\"}\n");
  fs::path mods = data.path() / "instances" / "quick-fabric-1.20.1" / "mods";
  EXPECT_TRUE(fs::exists(mods / "modrinth-AAAAAAAA.jar"));
  EXPECT_TRUE(fs::exists(mods / "modrinth-BBBBBBBB.jar"));

  // The same again finds everything in place; an empty project type means a mod too.
  reply = post(R"({"action":"mod-discover-install","id":"quick-fabric-1.20.1","item":"AAAAAAAA"})");
  EXPECT_EQ(reply.body, "{\"message\":\"이 모드가 이미 설치되어 있어요.\"}\n");
  // Sodium is the built-in Fabric profile's own: nothing is asked of Modrinth.
  std::size_t before = fake.received().size();
  // The profile is the built-in one, whose game version carries Sodium, so the same valid id that
  // would be installed elsewhere is already provided here.
  reply = post(R"({"action":"mod-discover-install","id":"fabric","item":"AANobbMI","projectType":"mod"})");
  EXPECT_EQ(reply.body, "{\"message\":\"이 모드가 이미 설치되어 있어요.\"}\n");
  EXPECT_EQ(fake.received().size(), before);

  struct refusalCase {
    std::string body;
    std::string error;
  };
  // The first has a valid project but a profile that takes no mods, the second a profile that does
  // but a malformed id. They are refused with different messages, both as status 400.
  const std::vector<refusalCase> refusals{
      {R"({"action":"mod-discover-install","id":"vanilla","item":"AAAAAAAA","projectType":"mod"})",
       "Ulvo 클라이언트 또는 Fabric 프로필에서 모드를 관리해 주세요."},
      {R"({"action":"mod-discover-install","id":"fabric","item":"../x","projectType":"mod"})",
       "유효한 Modrinth 모드를 선택해 주세요."},
  };
  for (const auto& refusal : refusals) {
    auto refused = post(refusal.body);
    EXPECT_EQ(refused.status, 400) << refusal.body;
    EXPECT_EQ(refused.body, "{\"error\":\"" + refusal.error + "\"}\n") << refusal.body;
  }
  // The count was taken before the Sodium question, so this shows that neither it nor the two
  // refusals reached Modrinth.
  EXPECT_EQ(fake.received().size(), before);
}

TEST_F(ModrinthRoutes, TheSearchRouteChecksItsProfileThenAsksModrinth) {
  modrinth.searchHits({{"AAAAAAAA", "<Alpha>", "빠른 & 가벼운", "someone", 42}});
  struct searchCase {
    std::string id;
    std::string type;
    int status;
    std::string reply;
  };
  const std::string hits =
      R"([{"project_id":"AAAAAAAA","title":"\u003cAlpha\u003e","description":"빠른 \u0026 가벼운","author":"someone","downloads":42}])";
  // The profile is looked up first, then the kind is held against it. A vanilla profile takes
  // resource packs but no mods, and an empty type is treated as mod and refused likewise.
  const std::vector<searchCase> cases{
      {"missing", "mod", 400, R"({"error":"프로필을 찾지 못했습니다."})"},
      {"vanilla", "mod", 400, R"({"error":"모드를 설치할 수 있는 프로필을 선택해 주세요."})"},
      {"vanilla", "", 400, R"({"error":"모드를 설치할 수 있는 프로필을 선택해 주세요."})"},
      {"vanilla", "resourcepack", 200, hits},
      {"client", "mod", 200, hits},
      {"quick-fabric-1.20.1", "mod", 200, hits},
  };
  for (const auto& testCase : cases) {
    auto response = search(testCase.id, testCase.type, "sodium");
    EXPECT_EQ(response.status, testCase.status) << testCase.id << " " << testCase.type;
    EXPECT_EQ(response.body, testCase.reply + "\n") << testCase.id << " " << testCase.type;
  }
  // The three that passed asked for their own profile's version and kind.
  std::vector<std::string> facets;
  for (const auto& request : fake.received()) {
    // The facets come first among the parameters, and an & inside them would be encoded, so the
    // first & in the target ends the value.
    auto at = request.target.find("facets=");
    facets.push_back(request.target.substr(at, request.target.find('&') - at));
  }
  EXPECT_EQ(
      facets,
      (std::vector<std::string>{
          "facets=%5B%5B%22versions%3A1.21.11%22%5D%2C%5B%22project_type%3Aresourcepack%22%5D%5D",
          "facets=%5B%5B%22versions%3A1.21.11%22%5D%2C%5B%22project_type%3Amod%22%5D%2C%5B%22categories%"
          "3Afabric%22%5D%2C%5B%22client_side%21%3Dunsupported%22%5D%5D",
          "facets=%5B%5B%22versions%3A1.20.1%22%5D%2C%5B%22project_type%3Amod%22%5D%2C%5B%22categories%"
          "3Afabric%22%5D%2C%5B%22client_side%21%3Dunsupported%22%5D%5D"}));

  // The search runs beside the request lock, so it answers while an action holds it.
  std::unique_lock held(test.owner.mu);
  // The launch policy is given so that the search really runs on another thread. A deferred one
  // would not start until its result is fetched, and waiting for it would report neither ready nor
  // a timeout.
  auto beside = std::async(std::launch::async, [&] { return search("client", "mod", ""); });
  // The wait is bounded, so a search that did need the lock fails the test after twenty seconds
  // instead of hanging it.
  bool answered = beside.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Unlocked before the result is checked or fetched. Fetching it waits for the other thread,
  // which could not finish if it were waiting for this lock.
  held.unlock();
  EXPECT_TRUE(answered);
  EXPECT_EQ(beside.get().status, 200);
  // A refused query reaches the page as its error.
  EXPECT_EQ(search("client", "mod", std::string(81, 'a')).body,
            "{\"error\":\"검색어는 80자까지 입력할 수 있어요.\"}\n");
}

}  // namespace
}  // namespace kestro
