/*
 * Runs the installation of a Modrinth resource pack into a profile, first by direct calls and at
 * the end through the launcher's HTTP action. An installation checks the id, reads the project
 * record, asks for the versions of the profile's game version, picks one file, downloads it,
 * verifies digest and content, and only then writes it into the resourcepacks folder. The tests
 * stop this chain at different points and look at which requests were made and what is on disk.
 * The fixture supplies a fresh data folder, fake server and client to each test, and its version
 * counter keeps the published ids apart.
 */
#include "modrinth/resource_packs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/api_server.h"
#include "base/files.h"
#include "base/zip_archive.h"
#include "fakes/fake_modrinth.h"
#include "net/hosts.h"
#include "test_folder.h"
#include "test_launcher.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

using modrinthHosts::api;
using modrinthHosts::cdn;
const std::string packID = "PaCk0001";
// The same text answers a first installation and a reinstallation, so the tests tell the two apart
// by the bytes on disk.
const std::string installedText = "리소스팩을 설치했어요. 게임의 리소스팩 메뉴에서 활성화할 수 있어요.";

// A resource pack archive; marked tells packs apart.
std::string pack(const std::string& marked, const std::string& metaName = "pack.mcmeta") {
  // The mark is part of both entries, so packs with different marks have different bytes and
  // digests. Another metaName moves or renames the metadata while the archive itself stays
  // readable.
  std::vector<zipEntry> entries{{metaName, R"({"pack":{"pack_format":46,"description":")" + marked + "\"}}"},
                                {"assets/minecraft/textures/block/stone.png", "picture of " + marked}};
  return *writeZip(entries);
}

fakeModVersion packVersion(const std::string& id, const std::string& project, const std::string& type,
                           std::vector<std::string> games, std::vector<fakeModFile> files) {
  fakeModVersion v;
  v.id = id;
  v.projectID = project;
  v.type = type;
  v.games = std::move(games);
  v.loaders = {"minecraft"};
  v.files = std::move(files);
  return v;
}

class ResourcePacks : public ::testing::Test {
 protected:
  ResourcePacks() { modrinth.project(packID, "resourcepack", "required"); }

  // A version of the pack, put first in its list; returns its id.
  std::string publish(std::vector<fakeModFile> files, const std::string& type = "release",
                      std::vector<std::string> games = {"1.21.11"}, const std::string& project = packID) {
    // Counting from 101 keeps the ids at eight characters, PackV101, PackV102 and so on, for up to
    // 899 versions in one test.
    std::string id = "PackV" + std::to_string(100 + ++versions);
    modrinth.newestVersion(packVersion(id, project, type, std::move(games), std::move(files)));
    return id;
  }

  // The installed name comes from the project id alone. Whatever the download was called, a
  // reinstall therefore lands on the same path and replaces the earlier file.
  fs::path installed(const profile& p) const {
    return paths.resourcePacksDir(p.ID) / ("modrinth-" + packID + ".zip");
  }
  // A file that cannot be read yields a marker text, so a comparison fails with a readable message
  // instead of dereferencing an empty result.
  std::string read(const fs::path& file) const {
    auto bytes = readFile(file);
    return bytes ? *bytes : "(missing)";
  }

  // Declaration order is construction order: paths needs data, and modrinth and client need fake.
  testFolder data;
  dataPaths paths{data.path(), data.path() / ".minecraft"};
  httpsFake fake;
  modrinthFake modrinth{fake};
  httpClient client{fake.settings()};
  int versions = 0;
  profile vanilla{"vanilla", "바닐라", "1.21.11", "vanilla", 3};
};

// The names in a folder, to show that nothing else was left there.
std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.push_back(utf8Path(entry.path().filename()));
  // Directory iteration has no defined order, so the names are sorted before they are compared
  // with a fixed list.
  std::sort(found.begin(), found.end());
  return found;
}

TEST_F(ResourcePacks, APackInstallsIntoAnyProfileAndAReinstallReplacesIt) {
  std::string first = pack("first");
  publish({{"PACK.ZIP", first, true, ""}});
  auto done = installResourcePack(paths, client, packID, vanilla);
  ASSERT_TRUE(done) << done.error().text;
  EXPECT_EQ(*done, installedText);
  EXPECT_EQ(read(installed(vanilla)), first);
  // Exactly two API requests in this order: the project record, then the version list. The encoded
  // query value is the JSON array [\"1.21.11\"], so the server is already asked to filter by game
  // version.
  EXPECT_EQ(modrinth.requestedTargets(api),
            (std::vector<std::string>{"/v2/project/PaCk0001",
                                      "/v2/project/PaCk0001/version?game_versions=%5B%221.21.11%22%5D"}));

  std::string second = pack("second");
  publish({{"second+pack.zip", second, true, ""}});
  EXPECT_EQ(*installResourcePack(paths, client, packID, vanilla), installedText);
  EXPECT_EQ(read(installed(vanilla)), second);
  // A single file under the fixed name shows that the second archive replaced the first and did
  // not land beside it as second+pack.zip.
  EXPECT_EQ(names(paths.resourcePacksDir(vanilla.ID)), std::vector<std::string>{"modrinth-PaCk0001.zip"});

  // Forge and Fabric profiles take packs the same way, each into its own folder.
  for (const profile& p : {profile{"custom-1", "forge", "1.21.11", "forge", 4},
                           profile{"fabric", "Fabric", "1.21.11", "fabric", 4}}) {
    EXPECT_EQ(*installResourcePack(paths, client, packID, p), installedText) << p.ID;
    EXPECT_EQ(read(installed(p)), second) << p.ID;
  }
}

TEST_F(ResourcePacks, AnIdThatIsNotEightLettersOrDigitsIsRefusedBeforeAnyRequest) {
  // Length alone does not settle these: PaCk-001, ../PaCk0, PaCk000/ and PaCk 001 are eight
  // characters long and fail only for a character that is neither letter nor digit. The one ending
  // in a Korean syllable has eight characters but ten bytes in UTF-8.
  for (std::string id :
       {"PaCk001", "PaCk00001", "PaCk-001", "", "../PaCk0", "PaCk000/", "PaCk000한", "PaCk 001"}) {
    auto refused = installResourcePack(paths, client, id, vanilla);
    ASSERT_FALSE(refused) << id;
    EXPECT_EQ(refused.error().text, "유효한 리소스팩을 선택해 주세요.") << id;
  }
  EXPECT_EQ(fake.received().size(), 0u);
  EXPECT_FALSE(fs::exists(paths.gameDir(vanilla.ID)));
}

TEST_F(ResourcePacks, AProjectThatIsNoResourcePackIsRefusedAfterItsRecord) {
  // The id has the right shape, so the refusal can only come from the type in the project record.
  modrinth.project("ModP0001", "mod");
  auto refused = installResourcePack(paths, client, "ModP0001", vanilla);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "이 프로젝트는 리소스팩이 아니에요.");
  // The version list is not asked for once the record shows another project type.
  EXPECT_EQ(modrinth.requestedTargets(api), std::vector<std::string>{"/v2/project/ModP0001"});
  // A project Modrinth does not know ends with its answer.
  EXPECT_EQ(installResourcePack(paths, client, "Unknown1", vanilla).error().text,
            "api.modrinth.com 응답 오류 (HTTP 404)");
  EXPECT_FALSE(fs::exists(paths.gameDir(vanilla.ID)));
}

TEST_F(ResourcePacks, TheFileIsThePrimaryZipOfTheFirstReleaseForExactlyTheGameVersion) {
  // The defaults describe a release that qualifies, so a case spells out only the property that
  // should rule a version out.
  struct listedVersion {
    std::string type = "release";
    std::vector<std::string> games{"1.21.11"};
    std::string project = packID;
    std::vector<std::pair<std::string, bool>> files;  // name, primary
  };
  struct choiceCase {
    std::string name;
    std::vector<listedVersion> list;  // in the order Modrinth answers
    std::string chosen;               // the file installed; empty: none qualifies
  };
  const std::vector<choiceCase> cases{
      {"a primary PACK.ZIP", {{.files = {{"PACK.ZIP", true}}}}, "PACK.ZIP"},
      {"a primary pack.zip.txt", {{.files = {{"pack.zip.txt", true}}}}, ""},
      {"a ZIP that is not primary", {{.files = {{"pack.zip", false}}}}, ""},
      {"the primary ZIP after another ZIP", {{.files = {{"a.zip", false}, {"b.zip", true}}}}, "b.zip"},
      {"a beta first",
       {{.type = "beta", .files = {{"beta.zip", true}}}, {.files = {{"release.zip", true}}}},
       "release.zip"},
      {"a release without a ZIP is passed over",
       {{.files = {{"notes.txt", true}}}, {.files = {{"second.zip", true}}}},
       "second.zip"},
      {"another game version",
       {{.games = {"1.21.1"}, .files = {{"old.zip", true}}}, {.files = {{"new.zip", true}}}},
       "new.zip"},
      {"another project",
       {{.project = "Other001", .files = {{"other.zip", true}}}, {.files = {{"mine.zip", true}}}},
       "mine.zip"},
      {"no version", {}, ""},
  };
  // A profile of its own for each case means a file installed by an earlier case cannot satisfy a
  // later one.
  int index = 1;
  for (const auto& testCase : cases) {
    profile p{"custom-" + std::to_string(index++), "p", "1.21.11", "vanilla", 3};
    // Served as listed, whatever a real filter would have left out.
    jsonValue list = jsonValue::array();
    std::map<std::string, std::string> bytesOf;
    for (const auto& listed : testCase.list) {
      std::vector<fakeModFile> files;
      for (const auto& [name, primary] : listed.files) {
        // The case and file name are baked into the bytes, so the installed archive itself tells
        // which of the listed files was chosen.
        bytesOf[name] = pack(testCase.name + " " + name);
        files.push_back({name, bytesOf[name], primary, ""});
      }
      fakeModVersion v = packVersion("PackV" + std::to_string(100 + ++versions), listed.project, listed.type,
                                     listed.games, files);
      modrinth.version(v);
      list.push_back(modrinth.versionDocument(v));
    }
    // Replaces the fake's own list with the hand-built one, which may hold wrong game versions and
    // foreign projects. The installer must therefore check these properties itself and not rely on
    // the filter in its query.
    fake.serve(api, "/v2/project/" + packID + "/version", list.dump());
    // The download counter runs on across the cases, so each one compares against its own starting
    // value.
    int downloads = modrinth.cdnCalls();
    auto outcome = installResourcePack(paths, client, packID, p);
    if (testCase.chosen.empty()) {
      ASSERT_FALSE(outcome) << testCase.name;
      EXPECT_EQ(outcome.error().text, "선택한 버전과 호환되는 정식 리소스팩 ZIP이 없어요.") << testCase.name;
      // When nothing qualifies, the list alone decides: no download is made and the profile's game
      // folder is not even created.
      EXPECT_EQ(modrinth.cdnCalls(), downloads) << testCase.name;
      EXPECT_FALSE(fs::exists(paths.gameDir(p.ID))) << testCase.name;
      continue;
    }
    ASSERT_TRUE(outcome) << testCase.name << ": " << outcome.error().text;
    EXPECT_EQ(read(installed(p)), bytesOf[testCase.chosen]) << testCase.name;
    EXPECT_EQ(modrinth.cdnCalls(), downloads + 1) << testCase.name;
  }
}

TEST_F(ResourcePacks, ADownloadThatFailsItsChecksLeavesTheFolderAsItWas) {
  std::string good = pack("good");
  publish({{"good.zip", good, true, ""}});
  ASSERT_TRUE(installResourcePack(paths, client, packID, vanilla));
  struct badCase {
    std::string name;
    std::string bytes;
    std::string listedSHA512;  // empty: the bytes' own
    std::string text;
  };
  const std::string noMeta = "리소스팩 ZIP의 최상위에 pack.mcmeta가 없어요.";
  // The digest of 128 letters a has the length of a hex SHA-512, so it is a well-formed value that
  // simply does not match. The other three list the true digest and have to be caught by looking
  // for pack.mcmeta, whose name must match in letter case too.
  const std::vector<badCase> cases{
      {"another digest", pack("bad"), std::string(128, 'a'), "리소스팩 파일의 SHA-512가 일치하지 않아요."},
      {"pack.mcmeta only in a folder", pack("nested", "assets/pack.mcmeta"), "", noMeta},
      {"PACK.MCMETA", pack("upper", "PACK.MCMETA"), "", noMeta},
      {"no ZIP", "not a zip", "", noMeta},
  };
  for (const auto& testCase : cases) {
    // The good release stays listed after the bad one, yet only the first qualifying file is tried.
    publish({{"bad.zip", testCase.bytes, true, testCase.listedSHA512}});
    // The first profile already holds the good pack and the second has nothing, so a refused
    // download has to preserve both an old file and an absent folder.
    for (const profile& p : {vanilla, profile{"custom-1", "new", "1.21.11", "vanilla", 3}}) {
      auto refused = installResourcePack(paths, client, packID, p);
      ASSERT_FALSE(refused) << testCase.name;
      EXPECT_EQ(refused.error().text, testCase.text) << testCase.name;
    }
    EXPECT_EQ(read(installed(vanilla)), good) << testCase.name;
    EXPECT_EQ(names(paths.resourcePacksDir(vanilla.ID)), std::vector<std::string>{"modrinth-PaCk0001.zip"});
    EXPECT_FALSE(fs::exists(paths.gameDir("custom-1"))) << testCase.name;
  }
}

TEST_F(ResourcePacks, TheDiscoverActionTakesPacksForEveryProfileKind) {
  // The launcher works on the fixture's data folder and fake server, so what the action installs
  // can be read back through installed().
  testLauncher test{data.path(), fake.settings()};
  auto post = [&](const std::string& body) { return test.postAction(body).body; };
  std::string bytes = pack("through the page");
  publish({{"pack.zip", bytes, true, ""}});
  EXPECT_EQ(
      post(
          R"({"action":"mod-discover-install","id":"vanilla","item":"PaCk0001","projectType":"resourcepack"})"),
      "{\"message\":\"" + installedText + "\"}\n");
  EXPECT_EQ(read(installed(vanilla)), bytes);
  // The same id rule applies through the action, where the refusal arrives as an error field in
  // place of the message field.
  EXPECT_EQ(
      post(
          R"({"action":"mod-discover-install","id":"vanilla","item":"PaCk-001","projectType":"resourcepack"})"),
      "{\"error\":\"유효한 리소스팩을 선택해 주세요.\"}\n");
  // Only packs pass the mods guard.
  EXPECT_EQ(post(R"({"action":"mod-discover-install","id":"vanilla","item":"PaCk0001","projectType":"mod"})"),
            "{\"error\":\"Ulvo 클라이언트 또는 Fabric 프로필에서 모드를 관리해 주세요.\"}\n");
}

}  // namespace
}  // namespace kestro
