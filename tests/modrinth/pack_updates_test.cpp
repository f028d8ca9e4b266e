/*
 * Runs the listing, checking, updating and rolling back of a profile's resource packs against a
 * scripted Modrinth and a temporary data folder. A test builds a packScene, publishes versions on
 * the fake, puts files straight into the resourcepacks folder and then calls the functions under
 * test with the scene's paths, client and profile. Publishing order matters, because each publish
 * puts its version at the head of the list. The published bytes are returned, so a test can
 * install an old version and later compare the folder with the newer one. Failed updates are
 * judged by comparing the files of the whole data folder before and after.
 */
#include "modrinth/pack_updates.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "base/digest.h"
#include "base/files.h"
#include "base/zip_archive.h"
#include "fakes/fake_modrinth.h"
#include "test_folder.h"

namespace kestro {
// Named, so its fixtures never meet the other units' of a unity batch.
namespace packUpdatesTest {

namespace fs = std::filesystem;

using modrinthHosts::api;
using modrinthHosts::cdn;

const std::string stoneProject = "StOnEpK1";

// The description goes into both the metadata and the picture, so archives with different
// descriptions differ in bytes and in digest. With topLevelMeta false the metadata sits under
// assets/, which gives a readable ZIP that must still be refused as a pack.
std::string packZip(const std::string& description, bool topLevelMeta = true) {
  std::vector<zipEntry> entries{{topLevelMeta ? "pack.mcmeta" : "assets/pack.mcmeta",
                                 R"({"pack":{"pack_format":15,"description":")" + description + "\"}}"},
                                {"assets/minecraft/textures/block/stone.png", "stone of " + description}};
  return *writeZip(entries);
}

// A vanilla profile, since packs go to every kind, with its resourcepacks folder and Modrinth's
// versions of one pack.
struct packScene {
  packScene() { modrinth.project(stoneProject, "resourcepack"); }

  // Publishes a version of the pack, listed first as the newest, and returns its bytes.
  std::string publish(const std::string& number, const std::string& type = "release",
                      std::string bytes = "") {
    // An empty argument selects a generated archive, so a zero-byte pack cannot be published
    // through this helper.
    if (bytes.empty()) bytes = packZip("stone " + number);
    fakeModVersion v;
    v.id = id(number);
    v.projectID = stoneProject;
    v.number = number;
    v.type = type;
    v.games = {"1.20.1"};
    v.loaders = {"minecraft"};
    // This name exists only on Modrinth's side: the tests install under modrinth-StOnEpK1.zip, and
    // an update has to keep that name. The empty last field lists the digest of the bytes
    // themselves.
    v.files = {{"stone-" + number + ".zip", bytes, true, ""}};
    modrinth.newestVersion(v);
    return bytes;
  }
  // Builds an eight-character id by keeping the letters and digits of the number and padding with
  // zeros: 1.1 gives StVr1100 and 1.2b gives StVr12b0. Numbers used in one scene must stay
  // distinct after this, and 1.1 and 1.10 would not.
  static std::string id(const std::string& number) {
    std::string made = "StVr";
    for (char c : number)
      if (std::isalnum(static_cast<unsigned char>(c))) made.push_back(c);
    while (made.size() < 8) made.push_back('0');
    return made.substr(0, 8);
  }
  fs::path packFile(const std::string& name) const {
    return paths.resourcePacksDir(p.ID) / pathFromUTF8(name);
  }
  // Writes past the code under test, so no backup comes into being. A failed ASSERT ends only this
  // helper, and the calling test runs on, marked as failed.
  void put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(atomicWrite(packFile(name), bytes));
  }
  // Maps the path of each regular file under the data folder to its bytes, so a changed, added or
  // removed file makes two snapshots differ. Folders are not recorded, so a new empty one goes
  // unnoticed.
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(data.path()))
      if (entry.is_regular_file()) files[utf8Path(entry.path())] = *readFile(entry.path());
    return files;
  }

  // The order of these members matters: paths is built from data, and modrinth and client from
  // fake, so each source has to be declared before its users.
  testFolder data;
  dataPaths paths{data.path(), data.path() / ".minecraft"};
  httpsFake fake;
  modrinthFake modrinth{fake};
  httpClient client{fake.settings()};
  profile p{"vanilla", "Vanilla", "1.20.1", "vanilla", 4};
};

TEST(PackUpdates, TheFolderIsListedAndCheckedWithOneQuestionPlusOneLookPerNewerPack) {
  packScene scene;
  const std::string installed = scene.publish("1.0");
  scene.publish("1.1");
  scene.publish("1.2b", "beta");
  scene.put("modrinth-" + stoneProject + ".zip", installed);
  // The upper-case extension still counts as a pack, while the text file and the folder below do
  // not, which leaves two entries out of four.
  scene.put("my-own.ZIP", packZip("mine"));
  scene.put("notes.txt", "not a pack");
  ASSERT_TRUE(createPrivateDirectories(scene.packFile("unpacked")));

  auto listed = listResourcePacks(scene.paths, scene.p);
  ASSERT_TRUE(listed) << listed.error().text;
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].File, "modrinth-" + stoneProject + ".zip");
  EXPECT_EQ((*listed)[0].Size, static_cast<std::int64_t>(installed.size()));
  EXPECT_EQ((*listed)[1].File, "my-own.ZIP");
  EXPECT_TRUE(scene.fake.received().empty()) << "the list asks no one";

  auto checked = checkResourcePacks(scene.paths, scene.client, scene.p);
  ASSERT_TRUE(checked) << checked.error().text;
  ASSERT_EQ(checked->size(), 2u);
  const packStatus& stone = (*checked)[0];
  EXPECT_EQ(stone.ProjectID, stoneProject);
  EXPECT_EQ(stone.Version, "1.0");
  EXPECT_EQ(stone.Update, "1.1") << "a release, not the beta after it";
  EXPECT_EQ(stone.UpdateID, packScene::id("1.1"));
  const packStatus& mine = (*checked)[1];
  // A pack Modrinth does not know is reported with empty fields instead of failing the whole
  // check.
  EXPECT_EQ(mine.ProjectID, "");
  EXPECT_EQ(mine.Update, "");

  // Both files share a single lookup by hash. Only the stone pack, which has something newer,
  // costs a second request for its version list.
  auto asked = scene.fake.received();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].target, modrinthFake::updateLookupPath);
  auto body = parseJSON(asked[0].body);
  ASSERT_TRUE(body);
  EXPECT_EQ((*body)["loaders"], jsonValue::array({"minecraft"}));
  EXPECT_EQ((*body)["game_versions"], jsonValue::array({"1.20.1"}));
  EXPECT_EQ((*body)["hashes"].size(), 2u);
  EXPECT_TRUE(asked[1].target.starts_with("/v2/project/" + stoneProject + "/version?")) << asked[1].target;
}

TEST(PackUpdates, AnUpdateKeepsTheReplacedFileAndRollbackPutsItBack) {
  packScene scene;
  const std::string old = scene.publish("1.0");
  const std::string newer = scene.publish("1.1");
  const std::string name = "modrinth-" + stoneProject + ".zip";
  scene.put(name, old);

  auto updated = updateResourcePackFile(scene.paths, scene.client, name, scene.p);
  ASSERT_TRUE(updated) << updated.error().text;
  EXPECT_EQ(*updated, "리소스팩을 1.1 버전으로 업데이트했어요.");
  EXPECT_EQ(*readFile(scene.packFile(name)), newer);
  EXPECT_EQ(*readFile(scene.paths.packBackups(scene.p.ID) / pathFromUTF8(name)), old);
  EXPECT_TRUE(listResourcePacks(scene.paths, scene.p)->at(0).Rollback);
  // The installed file now equals the newest release, so this is a success with another message.
  // It must also leave the backup of 1.0 alone, since the rollback below still needs it.
  EXPECT_EQ(*updateResourcePackFile(scene.paths, scene.client, name, scene.p), "리소스팩이 최신 버전이에요.");

  auto restored = rollbackResourcePack(scene.paths, name, scene.p);
  ASSERT_TRUE(restored) << restored.error().text;
  EXPECT_EQ(*restored, "리소스팩을 이전 버전으로 되돌렸어요.");
  EXPECT_EQ(*readFile(scene.packFile(name)), old);
  // A rollback uses up its backup: the list stops offering one, and a second rollback is an error.
  EXPECT_FALSE(listResourcePacks(scene.paths, scene.p)->at(0).Rollback);
  EXPECT_EQ(rollbackResourcePack(scene.paths, name, scene.p).error().text, "복구할 이전 버전이 없어요.");
}

TEST(PackUpdates, ABadFileOrAModrinthFailureLeavesThePackAsItWas) {
  struct failureCase {
    std::string name;
    std::string file;                       // the pack asked for
    std::function<void(packScene&)> spoil;  // before the update
    std::string error;                      // the start of the error
  };
  const std::string stone = "modrinth-" + stoneProject + ".zip";
  // Has to match what publish registers for 1.1, both id and file name, or the spoiled answers
  // below would sit on a path that is not requested.
  const std::string newerPath = modrinthFake::cdnPath(stoneProject, packScene::id("1.1"), "stone-1.1.zip");
  const std::vector<failureCase> cases{
      {"a file not in the folder", "../" + stone, [](packScene&) {}, "선택한 리소스팩을 찾지 못했어요."},
      {"the lookup fails", stone,
       [](packScene& s) {
         s.fake.serve(api, modrinthFake::updateLookupPath, fakeResponse{500, "", {}}, "POST");
       },
       "Modrinth에서 리소스팩을 확인하지 못해 파일을 그대로 두었어요: api.modrinth.com 응답 오류 (HTTP 500)"},
      {"the new file cannot be had", stone,
       [&](packScene& s) {
         s.fake.serve(cdn, newerPath, fakeResponse{404, "", {}});
       },
       "새 리소스팩을 받지 못해 파일을 그대로 두었어요: cdn.modrinth.com 응답 오류 (HTTP 404)"},
      {"the new file is not what Modrinth lists", stone,
       [&](packScene& s) { s.fake.serve(cdn, newerPath, packZip("other")); },
       "리소스팩 파일의 SHA-512가 일치하지 않아 파일을 그대로 두었어요."},
  };
  for (const auto& testCase : cases) {
    packScene scene;
    scene.put(stone, scene.publish("1.0"));
    scene.publish("1.1");
    // Spoiling comes after publishing so that it replaces the answers publish set up, and before
    // the snapshot so that only the update itself can make a difference.
    testCase.spoil(scene);
    const auto before = scene.contents();
    auto updated = updateResourcePackFile(scene.paths, scene.client, testCase.file, scene.p);
    ASSERT_FALSE(updated) << testCase.name;
    EXPECT_TRUE(updated.error().text.starts_with(testCase.error))
        << testCase.name << ": " << updated.error().text;
    EXPECT_EQ(scene.contents(), before) << testCase.name;
  }

  // A release whose pack.mcmeta is not at the top is no pack the game shows.
  packScene scene;
  scene.put(stone, scene.publish("1.0"));
  // The listed digest belongs to these very bytes, so the download passes its checksum and the
  // refusal comes from looking inside the archive.
  scene.publish("1.1", "release", packZip("nested", false));
  const auto before = scene.contents();
  auto updated = updateResourcePackFile(scene.paths, scene.client, stone, scene.p);
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().text, "리소스팩 ZIP의 최상위에 pack.mcmeta가 없어요.");
  EXPECT_EQ(scene.contents(), before);
}

}  // namespace packUpdatesTest
}  // namespace kestro
