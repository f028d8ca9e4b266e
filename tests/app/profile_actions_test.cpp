// Editing, duplicating and deleting profiles, and the trash, through the action route.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>

#include "app/api_server.h"
#include "base/files.h"
#include "base/symbolic_links.h"
#include "base/utf8_path.h"
#include "content/profile_trash.h"
#include "test_folder.h"
#include "test_launcher.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// Checks profile edits, duplicates, deletions, the trash and the remembered selection by posting
// requests to the handler and comparing what the state reply and the disk then hold. A typical
// test creates a profile, fills its game folder, takes snapshots with tree and fileContent, posts
// an action and compares again; a refused action must leave the snapshots equal. whileJobRuns
// holds a profile's job open so that refusals during a job can be tested. Each test gets a fresh
// fixture, in which data is declared before test because the launcher takes its path.
class ProfileActions : public ::testing::Test {
 protected:
  serverResponse post(std::string body) { return test.postAction(std::move(body)); }

  // Posts an action that must succeed and gives its reply.
  jsonValue succeed(const std::string& body) {
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    // After a failure the caller goes on with whatever the reply parsed to.
    auto response = post(body);
    EXPECT_EQ(response.status, 200) << body << " → " << response.body;
    return parseJSON(response.body).value_or(jsonValue());
  }

  // Builds the request by joining text, so a name must need no JSON escaping. Callers that only
  // need the profile to exist drop the returned id.
  std::string create(const std::string& name, const std::string& game = "1.20.1",
                     const std::string& kind = "fabric", int ram = 4) {
    auto reply = succeed(R"({"action":"create","name":")" + name + R"(","game":")" + game + R"(","kind":")" +
                         kind + R"(","ram":)" + std::to_string(ram) + "}");
    return reply.value("id", std::string());
  }

  jsonValue state() {
    auto response = test.handler->handle(test.request("GET", "/api/state"));
    EXPECT_EQ(response.status, 200) << response.body;
    return parseJSON(response.body).value_or(jsonValue());
  }

  jsonValue profileView(const std::string& id) {
    // The document is kept in a local so that it outlives the loop; a loop directly over the
    // profiles of state() would walk a reference into a destroyed temporary.
    const jsonValue whole = state();
    for (const auto& status : whole["profiles"])
      if (status["id"] == id) return status;
    return jsonValue();
  }

  // generic_u8string gives char8_t text, so its bytes are copied into the plain string that the
  // expected maps use.
  static std::string genericUTF8(const fs::path& path) {
    auto text = path.generic_u8string();
    return std::string(text.begin(), text.end());
  }

  // Every entry under a folder: a file as its bytes, a folder as "/", a link as "-> target".
  std::map<std::string, std::string> tree(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    std::error_code code;
    // With the error code, a missing folder makes the iterator equal to end at once and the result
    // is an empty map. By default the iterator does not descend into linked folders, so a link
    // shows up as one entry.
    for (fs::recursive_directory_iterator walk(folder, code), end; !code && walk != end;
         walk.increment(code)) {
      // UTF-8 with "/" on every system, as the expected trees are written.
      const std::string name = genericUTF8(walk->path().lexically_relative(folder));
      // symlink_status describes the link itself; status would follow it and report the target's
      // type.
      auto type = walk->symlink_status().type();
      if (type == fs::file_type::symlink)
        entries[name] = "-> " + genericUTF8(readSymbolicLink(walk->path()).value_or(fs::path()));
      else if (type == fs::file_type::directory)
        entries[name] = "/";
      else
        entries[name] = fileContent(walk->path());
    }
    return entries;
  }

  fs::path gameDir(const std::string& id) const { return test.owner.paths().gameDir(id); }
  fs::path profilesFile() const { return test.owner.paths().profilesFile(); }

  // A game folder as a player leaves it: worlds, options, mods, packs, and what the games and
  // we wrote beside them.
  void fillGameFolder(const std::string& id) {
    // Names not in ASCII reach the file system through pathFromUTF8, as in the launcher.
    const fs::path folder = gameDir(id);
    writeBytes(folder / "saves" / pathFromUTF8("내 월드") / "level.dat", "level bytes\x01\x02");
    // 3000 bytes is more than the 1024 byte limit under which the failing duplicate test runs, so
    // copying this file fails there.
    writeBytes(folder / "saves" / pathFromUTF8("내 월드") / "region" / "r.0.0.mca", std::string(3000, 'r'));
    writeBytes(folder / "options.txt", "lang:ko_kr\n");
    writeBytes(folder / "mods" / "sodium.jar", "jar bytes");
    writeBytes(folder / "resourcepacks" / "pack.zip", "pack bytes");
    // The five files from here on are what a duplicate leaves out; copiedPart lists none of them.
    writeBytes(folder / "logs" / "latest.log", "a log");
    writeBytes(folder / "crash-reports" / "crash-1-client.txt", "a crash");
    writeBytes(folder / "kestro-launch.log", "our log");
    writeBytes(folder / ".kestro-install.json", "{}");
    writeBytes(folder / "kestro-client-runtime" / "mods" / "kestro-client.jar", "ours");
  }

  // What a copy of fillGameFolder's folder holds: the player's files, not the logs or ours.
  static std::map<std::string, std::string> copiedPart() {
    // Folders are entries of their own because tree records them, so a folder missing from the
    // copy or added to it fails the comparison.
    return {{"saves", "/"},
            {"saves/내 월드", "/"},
            {"saves/내 월드/level.dat", "level bytes\x01\x02"},
            {"saves/내 월드/region", "/"},
            {"saves/내 월드/region/r.0.0.mca", std::string(3000, 'r')},
            {"options.txt", "lang:ko_kr\n"},
            {"mods", "/"},
            {"mods/sodium.jar", "jar bytes"},
            {"resourcepacks", "/"},
            {"resourcepacks/pack.zip", "pack bytes"}};
  }

  // Runs body while a job of the profile is under way.
  void whileJobRuns(const std::string& id, const std::function<void()>& body) {
    // The promise is the gate that keeps the job waiting: the job cannot finish before body has
    // returned and set_value has run.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The job must be accepted; otherwise the assertion leaves this function and body never runs.
    // The job holds its own copy of the shared future.
    ASSERT_TRUE(test.owner.game.begin(id, [&, released](const jobContext&) {
      released.wait();
      test.owner.game.finish(phases::ready, "done");
    }));
    body();
    // The job is let go only after body, and the loop below then waits until the launcher is no
    // longer busy, so the job does not run on into the rest of the test or the fixture's teardown.
    release.set_value();
    while (test.owner.game.busy()) std::this_thread::yield();
  }

  testFolder data;
  testLauncher test{data.path()};
};

TEST_F(ProfileActions, EditChangesEachFieldInPlaceAndRefusesWhatCreateRefuses) {
  const std::string id = create("야생");
  // A second profile, whose name the refusals below try to take.
  create("건축");
  fillGameFolder(id);
  // A switched-off mod beside sodium.jar. The replies below still speak of one mod, so this file
  // is not counted.
  writeBytes(gameDir(id) / "mods" / "old.jar.disabled", "off");
  const auto folderBefore = tree(gameDir(id));

  struct editCase {
    std::string fields;
    std::string reply;
  };
  const std::string versionText = "Minecraft 정식 버전, 로더, RAM을 확인해 주세요.";
  const std::string takenText = "이미 같은 이름의 프로필이 있어요. 다른 이름을 입력해 주세요.";
  // Each row changes one field to a value that must be refused. The last two show how names are
  // compared: the spaces around 건축 are trimmed first, and FABRIC clashes with a built-in profile's
  // name whatever the case of its letters.
  const std::vector<editCase> refusals{
      {R"("name":" ","game":"1.20.1","kind":"fabric","ram":4)", "이름을 1~30글자로 입력해 주세요."},
      {R"("name":"야생","game":"1.2.3.4","kind":"fabric","ram":4)", versionText},
      {R"("name":"야생","game":"1.20.1","kind":"fabric","ram":1)", versionText},
      {R"("name":"야생","game":"1.20.1","kind":"fabric","ram":25)", versionText},
      {R"("name":"야생","game":"1.13.1","kind":"fabric","ram":4)",
       "이 버전에는 선택한 로더의 정식 빌드가 없어요."},
      {R"("name":"야생","game":"1.20.1","kind":"client","ram":4)",
       "바닐라, Fabric 또는 Forge를 선택해 주세요."},
      {R"("name":" 건축 ","game":"1.20.1","kind":"fabric","ram":4)", takenText},
      {R"("name":"FABRIC","game":"1.20.1","kind":"fabric","ram":4)", takenText},
  };
  const std::string stored = fileContent(profilesFile());
  for (const auto& refusal : refusals) {
    auto response = post(R"({"action":"profile-edit","id":")" + id + "\"," + refusal.fields + "}");
    EXPECT_EQ(response.body, "{\"error\":\"" + refusal.reply + "\"}\n") << refusal.fields;
    // Compared as bytes after each refusal, so even a rewrite with other spacing would fail.
    EXPECT_EQ(fileContent(profilesFile()), stored) << refusal.fields;
  }
  // A built-in profile is refused with a text of its own, though the fields sent are valid in
  // themselves.
  EXPECT_EQ(
      post(R"({"action":"profile-edit","id":"vanilla","name":"a","game":"1.20.1","kind":"vanilla","ram":4})")
          .body,
      "{\"error\":\"기본 프로필은 편집할 수 없어요. 복제한 뒤 바꿔 주세요.\"}\n");

  // Name and memory alone: the mods are still for what the profile runs.
  EXPECT_EQ(succeed(R"({"action":"profile-edit","id":")" + id +
                    R"(","name":"  친구들과 야생 ","game":"1.20.1","kind":"fabric","ram":6})"),
            jsonValue({{"message", "프로필을 저장했어요."}}));
  auto view = profileView(id);
  EXPECT_EQ(view["name"], "친구들과 야생");
  EXPECT_EQ(view["ram"], 6);
  // Another version: the one enabled mod of the folder may not load; the folder stays whole.
  EXPECT_EQ(succeed(R"({"action":"profile-edit","id":")" + id +
                    R"(","name":"친구들과 야생","game":"1.21.1","kind":"fabric","ram":6})")["message"],
            "프로필을 저장했어요. 모드 폴더의 모드 1개는 이전 버전이나 로더용이라 불러오지 못할 수 있어요.");
  // Another loader, too.
  EXPECT_EQ(succeed(R"({"action":"profile-edit","id":")" + id +
                    R"(","name":"친구들과 야생","game":"1.21.1","kind":"forge","ram":6})")["message"],
            "프로필을 저장했어요. 모드 폴더의 모드 1개는 이전 버전이나 로더용이라 불러오지 못할 수 있어요.");
  view = profileView(id);
  EXPECT_EQ(view["game"], "1.21.1");
  EXPECT_EQ(view["kind"], "forge");
  EXPECT_EQ(tree(gameDir(id)), folderBefore);
  // The id stays, and the list keeps its order.
  auto listed = state()["profiles"];
  // The two created profiles end the list in the order of creation. With nine built-in ones the
  // size is 11, and index 11 - 2 = 9 is the edited profile, still ahead of 건축.
  EXPECT_EQ(listed[listed.size() - 2]["id"], id);
}

TEST_F(ProfileActions, NamesDifferAmongAllProfilesButOldDuplicatesAreReadAndEditedAsTheyAre) {
  // A list as the release before names had to differ could write it.
  const std::string written =
      "[\n  {\n    \"id\": \"custom-1\",\n    \"name\": \"야생\",\n    \"game\": \"1.20.1\",\n    \"kind\": "
      "\"fabric\",\n    \"ram\": 4\n  },\n  {\n    \"id\": \"custom-2\",\n    \"name\": \"야생\",\n    "
      "\"game\": "
      "\"1.20.1\",\n    \"kind\": \"vanilla\",\n    \"ram\": 3\n  }\n]\n";
  writeBytes(profilesFile(), written);
  auto listed = state()["profiles"];
  // Nine built-in profiles come first, then the two from the file at indexes 9 and 10.
  ASSERT_EQ(listed.size(), 11u);
  EXPECT_EQ(listed[9]["name"], "야생");
  EXPECT_EQ(listed[10]["name"], "야생");
  // Reading the list must not write it back, so the equal names stay in the file byte for byte.
  EXPECT_EQ(fileContent(profilesFile()), written);

  EXPECT_EQ(post(R"({"action":"create","name":"야생","game":"1.20.1","kind":"fabric","ram":4})").body,
            "{\"error\":\"이미 같은 이름의 프로필이 있어요. 다른 이름을 입력해 주세요.\"}\n");
  // The name of a built-in profile counts as taken too.
  EXPECT_EQ(post(R"({"action":"create","name":"바닐라","game":"1.20.1","kind":"fabric","ram":4})").status,
            400);
  // Keeping its own name, one of the two still takes a new memory size.
  succeed(
      R"({"action":"profile-edit","id":"custom-2","name":"야생","game":"1.20.1","kind":"vanilla","ram":5})");
  EXPECT_EQ(profileView("custom-2")["ram"], 5);
}

TEST_F(ProfileActions, DuplicateCopiesTheGameFolderWithoutLogsOrOursAndFollowsNoLink) {
  fillGameFolder("vanilla");
  const fs::path outside = data.path() / "outside";
  writeBytes(outside / "secret.txt", "not to be copied");
  // Links cannot be created on every system, so the expected message below depends on whether they
  // were made.
  const bool links = symbolicLinksWork();
  if (links) {
    makeTestLink(outside, gameDir("vanilla") / "saves" / "linked world", true);
    makeTestLink(outside / "secret.txt", gameDir("vanilla") / "linked.txt");
  }
  // Taken after the links are made, so the source must also keep its links through the duplicate.
  const auto sourceBefore = tree(gameDir("vanilla"));

  auto reply = succeed(R"({"action":"profile-duplicate","id":"vanilla"})");
  const std::string copy = reply.value("id", std::string());
  ASSERT_TRUE(copy.starts_with("custom-")) << reply;
  // One link leads to a folder and one to a file; both are counted, and neither appears in
  // copiedPart.
  EXPECT_EQ(reply["message"],
            links ? "바닐라 사본을 만들었어요. 바로 가기 링크 2개는 따라가지 않고 복사에서 뺐어요."
                  : "바닐라 사본을 만들었어요.");
  auto view = profileView(copy);
  // Only the id and the name are new; game, kind and ram come from the source.
  EXPECT_EQ(view["name"], "바닐라 사본");
  EXPECT_EQ(view["game"], "1.21.11");
  EXPECT_EQ(view["kind"], "vanilla");
  EXPECT_EQ(view["ram"], 3);
  EXPECT_EQ(tree(gameDir(copy)), copiedPart());
  EXPECT_EQ(tree(gameDir("vanilla")), sourceBefore);
  EXPECT_EQ(tree(outside), (std::map<std::string, std::string>{{"secret.txt", "not to be copied"}}));

  // A custom profile, again and again: the names count on, within 30 characters.
  const std::string longName = "아주 긴 이름의 야생 프로필 하나 둘 셋 넷 다섯 여섯";
  const std::string own = create(longName, "1.20.1", "forge", 6);
  const std::string first = succeed(R"({"action":"profile-duplicate","id":")" + own + "\"}").value("id", "");
  const std::string second = succeed(R"({"action":"profile-duplicate","id":")" + own + "\"}").value("id", "");
  EXPECT_EQ(profileView(first)["name"], "아주 긴 이름의 야생 프로필 하나 둘 셋 넷 다섯 사본");
  EXPECT_EQ(profileView(second)["name"], "아주 긴 이름의 야생 프로필 하나 둘 셋 넷 사본 2");
  EXPECT_EQ(profileView(second)["kind"], "forge");
  EXPECT_EQ(profileView(second)["ram"], 6);
  // Without a game folder there is nothing to copy, and none is made.
  EXPECT_FALSE(fs::exists(gameDir(first)));
}

TEST_F(ProfileActions, ACopyOfTheClientStaysTheClientUntilItLeavesFabricOrItsVersions) {
  // The copy of the built-in client keeps the kind client, although the edit test shows that kind
  // refused when a request names it.
  const std::string copy = succeed(R"({"action":"profile-duplicate","id":"client"})").value("id", "");
  EXPECT_EQ(profileView(copy)["kind"], "client");
  EXPECT_EQ(profileView(copy)["clientFeatures"], "full");
  // The page offers it as Fabric, its loader: kept on Fabric it is still our client.
  const std::string edit =
      R"({"action":"profile-edit","id":")" + copy + R"(","name":"내 클라이언트","game":")";
  // The shared text ends inside the opened game value, so each call supplies the version first and
  // then the remaining fields. Asking for fabric on 1.21.1 leaves the kind at client.
  succeed(edit + R"(1.21.1","kind":"fabric","ram":6})");
  EXPECT_EQ(profileView(copy)["kind"], "client");
  // 1.19.2 is outside the client's versions, so the same kind of request now makes it a plain
  // Fabric profile.
  succeed(edit + R"(1.19.2","kind":"fabric","ram":6})");
  EXPECT_EQ(profileView(copy)["kind"], "fabric");
  // Going back to 1.21.1 does not bring the client back: the profile is stored as fabric by now,
  // and the request asks for fabric too.
  succeed(edit + R"(1.21.1","kind":"fabric","ram":6})");
  EXPECT_EQ(profileView(copy)["kind"], "fabric");
}

TEST_F(ProfileActions, ADuplicateThatCannotBeWrittenLeavesNothingBehind) {
#ifdef _WIN32
  GTEST_SKIP() << "a write is made to fail through the POSIX file size limit";
#else
  fillGameFolder("vanilla");
  const std::string stored = fileContent(profilesFile());
  const auto instancesBefore = tree(data.path() / "instances");
  serverResponse response;
  // The region file is larger than the limit: the copy fails part-way through.
  withFileSizeLimit(1024, [&] { response = post(R"({"action":"profile-duplicate","id":"vanilla"})"); });
  EXPECT_EQ(response.status, 400);
  // Only the start is compared, since the text goes on with a part the test does not fix.
  EXPECT_TRUE(response.body.starts_with("{\"error\":\"게임 폴더를 복사하지 못했어요: ")) << response.body;
  // Whatever was copied before the failure must be gone again, together with the new profile's
  // folder.
  EXPECT_EQ(tree(data.path() / "instances"), instancesBefore);
  EXPECT_EQ(fileContent(profilesFile()), stored);
  // Nine is the number of built-in profiles, so no custom one was added.
  EXPECT_EQ(state()["profiles"].size(), 9u);
#endif
}

TEST_F(ProfileActions, DeleteMovesTheProfileToTheTrashAndRestorePutsItBack) {
  const std::string id = create("야생");
  fillGameFolder(id);
  // Besides the game folder, a mod backup, a removed mod and a crash record are planted, and each
  // is looked for under its own path after the delete.
  writeBytes(test.owner.paths().backupMod(id, "sodium"), "previous sodium");
  // A mod removed from the profile earlier goes with it, still restorable afterwards.
  const fs::path removedMod = test.owner.paths().modTrash(id) / "1767225600" / "old.jar";
  writeBytes(removedMod, "removed mod");
  writeBytes(test.owner.paths().crashPath(id), R"({"cause":"x"})");
  succeed(R"({"action":"server-save","name":"서버","address":"play.example.com","id":")" + id + "\"}");
  // This server belongs to another profile and serves as the control: the delete must not move it.
  succeed(R"({"action":"server-save","name":"다른 서버","address":"other.example.com","id":"client"})");
  const auto folder = tree(gameDir(id));

  // The official launcher's file, with keys of its own everywhere and our entry in it.
  const std::string officialBytes =
      R"({"clientToken":"t","profiles":{"kestro-launcher-)" + id +
      R"(":{"name":"Ulvo · 야생","type":"custom","extra":1},"theirs":{"name":"Mine","odd":1.50}},"settings":{"a":[1,2]}})";
  const fs::path officialFile = test.owner.minecraft / "launcher_profiles.json";
  writeBytes(officialFile, officialBytes);
  // Counts how often the delete asks whether the official launcher is running. The answer no lets
  // it go on, and it must ask exactly once.
  int asked = 0;
  test.owner.official.running = [&]() -> result<bool> {
    ++asked;
    return false;
  };

  auto deleted = succeed(R"({"action":"profile-delete","id":")" + id + "\"}");
  EXPECT_EQ(
      deleted,
      jsonValue(
          {{"message", "프로필을 휴지통으로 옮겼어요. 30일 안에 설치 화면의 휴지통에서 되돌릴 수 있어요."}}));
  EXPECT_EQ(asked, 1);
  auto after = state();
  EXPECT_EQ(after["profiles"].size(), 9u);
  EXPECT_FALSE(fs::exists(gameDir(id)));
  EXPECT_FALSE(fs::exists(test.owner.paths().crashPath(id)));
  EXPECT_FALSE(fs::exists(test.owner.paths().modBackups(id)));
  EXPECT_FALSE(fs::exists(test.owner.paths().modTrash(id)));
  // The deleted profile's server falls back to vanilla, so it does not name a profile that is
  // gone; the client's server stays.
  EXPECT_EQ(after["servers"][0]["profile"], "vanilla");
  EXPECT_EQ(after["servers"][1]["profile"], "client");
  // Every key but our entry stays, values with their own text.
  auto official = parseJSON(fileContent(officialFile));
  ASSERT_TRUE(official) << fileContent(officialFile);
  EXPECT_EQ(
      *official,
      parseJSON(
          R"({"clientToken":"t","profiles":{"theirs":{"name":"Mine","odd":1.50}},"settings":{"a":[1,2]}})")
          .value());
  // A number read as a double and written again would lose its last zero and become 1.5. Comparing
  // parsed values cannot show that, so the text itself is searched.
  EXPECT_NE(fileContent(officialFile).find("1.50"), std::string::npos);
  // The official file as it was before our entry was taken out is kept byte for byte among the
  // launcher's backups.
  EXPECT_EQ(fileContent(test.owner.paths().launcherBackups() / "launcher_profiles.json"), officialBytes);

  ASSERT_EQ(after["trash"].size(), 1u);
  const jsonValue entry = after["trash"][0];
  EXPECT_EQ(entry["profile"]["id"], id);
  EXPECT_EQ(entry["profile"]["name"], "야생");
  const std::string item = entry["item"];
  // The item's name starts with the profile's id. The rest is not fixed here, so the paths and
  // requests below use the name as the state gave it.
  EXPECT_TRUE(item.starts_with(id + "-")) << item;
  auto deletedAt = parseRFC3339(entry["deleted"].get<std::string>());
  auto expiresAt = parseRFC3339(entry["expires"].get<std::string>());
  // Both times must have parsed before the next line dereferences them.
  ASSERT_TRUE(deletedAt && expiresAt);
  EXPECT_EQ(*expiresAt - *deletedAt, std::chrono::days(30));
  // The moved game folder lies under the item as game, with its logs and our own files still in
  // it, unlike a duplicate.
  EXPECT_EQ(tree(data.path() / "trash" / item / "game"), folder);

  // A restore brings back the entry, the folder and the mod backups; the servers stay moved.
  auto restored = succeed(R"({"action":"trash-restore","item":")" + item + "\"}");
  EXPECT_EQ(restored, jsonValue({{"id", id}, {"message", "프로필을 되돌렸어요."}}));
  auto back = state();
  // The restored profile comes after the nine built-in ones again, at index 9.
  EXPECT_EQ(back["profiles"].size(), 10u);
  EXPECT_EQ(back["profiles"][9]["name"], "야생");
  EXPECT_EQ(tree(gameDir(id)), folder);
  EXPECT_EQ(fileContent(test.owner.paths().backupMod(id, "sodium")), "previous sodium");
  EXPECT_EQ(fileContent(removedMod), "removed mod");
  // An empty trash is an empty array, not null or a missing key.
  EXPECT_EQ(back["trash"], jsonValue::array());
  // The restore used the item up, so a second one no longer finds it.
  EXPECT_EQ(post(R"({"action":"trash-restore","item":")" + item + "\"}").body,
            "{\"error\":\"휴지통에서 그 프로필을 찾지 못했어요.\"}\n");
}

TEST_F(ProfileActions, DeleteAndRestoreRefuseWhatWouldLoseOrClobberSomething) {
  const std::string id = create("야생");
  fillGameFolder(id);
  const fs::path officialFile = test.owner.minecraft / "launcher_profiles.json";
  const std::string officialBytes =
      R"({"profiles":{"kestro-launcher-)" + id + R"(":{"name":"Ulvo · 야생"}}})";
  writeBytes(officialFile, officialBytes);
  // The official launcher counts as open for the whole table. The built-in profiles are still
  // refused with their own text, and only the custom one gets the request to close it.
  test.owner.official.running = []() -> result<bool> { return true; };
  const std::string stored = fileContent(profilesFile());
  const auto folder = tree(gameDir(id));

  struct refusal {
    std::string body;
    std::string reply;
  };
  // The last row names a path that climbs out of the trash folder; the reply is the same as for an
  // item that does not exist.
  const std::vector<refusal> refusals{
      {R"({"action":"profile-delete","id":"vanilla"})", "기본 프로필은 삭제할 수 없어요."},
      {R"({"action":"profile-delete","id":"quick-1.19.2"})", "기본 프로필은 삭제할 수 없어요."},
      {R"({"action":"profile-delete","id":")" + id + "\"}",
       "공식 Minecraft Launcher 창을 종료한 뒤 다시 삭제해 주세요."},
      {R"({"action":"trash-restore","item":"../instances"})", "휴지통에서 그 프로필을 찾지 못했어요."},
  };
  for (const auto& each : refusals) {
    EXPECT_EQ(post(each.body).body, "{\"error\":\"" + each.reply + "\"}\n") << each.body;
    // A delete changes the list, the game folder and the official file, so a refusal that came
    // after part of the work would show in one of these three.
    EXPECT_EQ(fileContent(profilesFile()), stored);
    EXPECT_EQ(tree(gameDir(id)), folder);
    EXPECT_EQ(fileContent(officialFile), officialBytes);
  }

  // Deleted, then its name given to another profile: the restore says why not and moves nothing.
  test.owner.official.running = []() -> result<bool> { return false; };
  succeed(R"({"action":"profile-delete","id":")" + id + "\"}");
  // A profile in the trash no longer holds its name, so this create succeeds.
  create("야생");
  const std::string item = state()["trash"][0]["item"];
  const auto trashBefore = tree(data.path() / "trash");
  EXPECT_EQ(
      post(R"({"action":"trash-restore","item":")" + item + "\"}").body,
      "{\"error\":\"같은 이름의 프로필이 있어 되돌리지 못했어요. 그 프로필의 이름을 바꾼 뒤 다시 시도해 "
      "주세요.\"}\n");
  // The item stays whole in the trash, so it can still be restored once the other profile is
  // renamed.
  EXPECT_EQ(tree(data.path() / "trash"), trashBefore);
  EXPECT_FALSE(fs::exists(gameDir(id)));
}

TEST_F(ProfileActions, WhileItsJobRunsAProfileIsNeitherEditedNorCopiedNorDeleted) {
  const std::string id = create("야생");
  const std::string stored = fileContent(profilesFile());
  const std::string busy = "이 프로필의 게임 또는 설치가 끝난 뒤 다시 시도해 주세요.";
  // The job is released only after this body returns, so each reply has to come while the job is
  // still waiting. A handler that waited for the job would never answer.
  whileJobRuns(id, [&] {
    for (const std::string& body : {R"({"action":"profile-edit","id":")" + id +
                                        R"(","name":"새 이름","game":"1.20.1","kind":"fabric","ram":4})",
                                    R"({"action":"profile-duplicate","id":")" + id + "\"}",
                                    R"({"action":"profile-delete","id":")" + id + "\"}"}) {
      EXPECT_EQ(post(body).body, "{\"error\":\"" + busy + "\"}\n") << body;
    }
    // Checked before the duplicate below, which adds a profile and so changes this file.
    EXPECT_EQ(fileContent(profilesFile()), stored);
    // Another profile is free meanwhile.
    EXPECT_EQ(post(R"({"action":"profile-duplicate","id":"fabric"})").status, 200);
  });
}

TEST_F(ProfileActions, TheTrashRemovesLinksAsLinksWhenEmptiedOrExpiredNeverWhatTheyPointAt) {
  KESTRO_SKIP_WITHOUT_SYMBOLIC_LINKS();
  const fs::path outside = data.path() / "outside";
  writeBytes(outside / "world" / "level.dat", "someone else's world");
  writeBytes(outside / "note.txt", "keep me");
  // The reference for the links' targets, compared again after each step that moves or removes
  // links.
  const std::map<std::string, std::string> outsideTree = tree(outside);

  // Both are deleted in the loop below, this one first; the other is later given an expired date.
  const std::string kept = create("둘째");
  const std::string old = create("첫째");
  for (const std::string& id : {kept, old}) {
    writeBytes(gameDir(id) / "saves" / "own" / "level.dat", "x");
    // One link to a folder and one to a file, because some systems remove the two kinds through
    // different calls.
    makeTestLink(outside / "world", gameDir(id) / "saves" / "linked", true);
    makeTestLink(outside / "note.txt", gameDir(id) / "note.txt");
    succeed(R"({"action":"profile-delete","id":")" + id + "\"}");
    // Moving followed no link: what they point at is as it was.
    EXPECT_EQ(tree(outside), outsideTree);
  }
  // The links travelled as links.
  auto listed = state()["trash"];
  ASSERT_EQ(listed.size(), 2u);
  // The trash lists the later deletion first: old was deleted second and stands at index 0.
  const std::string keptItem = listed[1]["item"];
  const std::string oldItem = listed[0]["item"];
  // tree writes a link as an arrow and its target; had the file been copied in its place, its
  // bytes would stand here instead.
  EXPECT_EQ(tree(data.path() / "trash" / keptItem / "game")["note.txt"],
            "-> " + (outside / "note.txt").generic_string());

  // Deleted 31 days ago: the next listing removes it, links and all, and not their targets.
  writeBytes(data.path() / "trash" / oldItem / "kestro-trash.json",
             R"({"profile":{"id":")" + old +
                 R"(","name":"첫째","game":"1.20.1","kind":"fabric","ram":4},"deleted":")" +
                 formatRFC3339(std::chrono::system_clock::now() - std::chrono::days(31)) + "\"}");
  // Reading the state is what clears out expired items. 31 days is one more than the 30 an item is
  // kept, so one of the two entries remains.
  listed = state()["trash"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["item"], keptItem);
  // Gone from the disk as well, not just left out of the list.
  EXPECT_FALSE(fs::exists(data.path() / "trash" / oldItem));
  EXPECT_EQ(tree(outside), outsideTree);

  EXPECT_EQ(succeed(R"({"action":"trash-empty"})"), jsonValue({{"message", "휴지통을 비웠어요."}}));
  EXPECT_EQ(state()["trash"], jsonValue::array());
  // No item may be left on disk. tree gives the same empty map for an empty folder and a missing
  // one.
  EXPECT_EQ(tree(data.path() / "trash"), (std::map<std::string, std::string>{}));
  EXPECT_EQ(tree(outside), outsideTree);
}

TEST_F(ProfileActions, TheStateCarriesTheMachinesMemoryAndTheRememberedChoice) {
  // 16 shifted by 30 bits is 16 GiB in bytes, which the state gives as 16384 MB. The value has to
  // be 64 bits wide, because 2 to the power of 34 does not fit in 32.
  test.owner.physicalMemory = [] { return std::uint64_t{16} << 30; };
  auto view = state();
  EXPECT_EQ(view["memory"], jsonValue({{"physicalMB", 16384}, {"suggestedGB", 4}, {"warnAboveGB", 12}}));
  // Before a choice is made the field is an empty string, not absent.
  EXPECT_EQ(view["selected"], "");
  EXPECT_EQ(profileView("vanilla")["suggestedRam"], 4);

  // The selection route takes the id from the query and not from a JSON body.
  auto choose = [&](const std::string& id) {
    serverRequest request = test.request("POST", "/api/selection");
    request.query = {{"id", id}};
    return test.handler->handle(request);
  };
  EXPECT_EQ(choose("quick-1.19.2").body, "{}\n");
  EXPECT_EQ(state()["selected"], "quick-1.19.2");
  // The older name of the client profile is kept as the id the list shows.
  EXPECT_EQ(choose("performance").status, 200);
  EXPECT_EQ(state()["selected"], "client");
  // An unknown id is refused, and the earlier choice stays as it was.
  EXPECT_EQ(choose("custom-404").body, "{\"error\":\"프로필을 찾지 못했습니다.\"}\n");
  EXPECT_EQ(state()["selected"], "client");
  // A trash that cannot be read has nothing to restore and leaves the page working.
  writeBytes(data.path() / "trash", "not a folder");
  EXPECT_EQ(state()["trash"], jsonValue::array());
  // The keys come out sorted, the older ones where they were.
  std::vector<std::string> keys;
  // Held in a local because items() refers to the document while the loop runs.
  const jsonValue whole = state();
  for (const auto& [key, value] : whole.items()) keys.push_back(key);
  // A key added to the state or dropped from it fails this comparison, so this list has to change
  // along with it.
  EXPECT_EQ(keys, (std::vector<std::string>{"account", "job", "memory", "profiles", "selected", "servers",
                                            "settings", "trash", "update"}));
}

}  // namespace
}  // namespace kestro
