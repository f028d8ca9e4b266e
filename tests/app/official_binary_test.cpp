// The official launcher's profile and the import from the official game folder through the whole
// program: kestro-launcher-with-fakes driven through its API, on an official folder of the
// test's own that holds files the official launcher wrote.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "base/files.h"
#include "base/utf8_path.h"
#include "content/local_import.h"
#include "program_with_fakes.h"
#include "test_folder.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test calls start() itself instead of relying on SetUp, because one of them needs its own
// PATH in place before the program begins.
class OfficialThroughTheProgram : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& environment = {}) {
#ifndef KESTRO_LAUNCHER_WITH_FAKES_PATH
    (void)environment;
    GTEST_SKIP() << "the program with the fakes is built by the Linux build only";
#else
    program = std::make_unique<programWithFakes>(KESTRO_LAUNCHER_WITH_FAKES_PATH, environment);
    ASSERT_TRUE(program->started()) << program->startError();
#endif
  }

  // Fetches the state afresh from the running program and picks out one profile; an unknown id
  // gives a null value.
  jsonValue statusOf(const std::string& id) {
    const jsonValue state = program->get("/api/state");
    for (const auto& status : state["profiles"])
      if (status["id"] == id) return status;
    return jsonValue();
  }

  std::unique_ptr<programWithFakes> program;
};

TEST_F(OfficialThroughTheProgram, TheBuiltInFabricProfileIsRegisteredOnceWithItsFiles) {
  start();
  // A skip inside start() returns only from start(), not from the test. The pointer is still null
  // then, and using it below would crash.
  if (!program) return;
  const fs::path official = program->minecraftDir();
  // Holds an entry and a selection that are not the launcher's own, so the checks further down can
  // tell that registering keeps what was already there.
  const std::string store = R"({"profiles": {"a1": {"name": "Store default", "type": "latest-release"}},
 "selectedProfile": "a1"})";
  const std::string classic = R"({"profiles": {}, "settings": {"enableSnapshots": false}, "version": 3})";
  writeBytes(official / "launcher_profiles_microsoft_store.json", store);
  writeBytes(official / "launcher_profiles.json", classic);
  EXPECT_EQ(statusOf("fabric")["installed"], false);

  EXPECT_EQ(program->action(R"({"action":"official-prepare","id":"fabric"})"),
            (jsonValue{{"message", "설치했어요. 공식 런처에서 Ulvo · Fabric 프로필을 선택하세요."}}));
  // The version's id joins the Fabric loader's version and the game's. The folder, the file in it
  // and the registered entry all have to use the same id.
  const std::string id = "fabric-loader-0.16.10-1.21.11";
  auto version = parseJSON(fileContent(official / "versions" / id / (id + ".json")));
  ASSERT_TRUE(version) << "no version file";
  // The version file builds on the plain game version instead of repeating it, as the official
  // launcher's format allows.
  EXPECT_EQ((*version)["inheritsFrom"], "1.21.11");
  // Both profile files are present, and the entry has to be in each of them, not just in the first
  // one found.
  for (const auto& name : {"launcher_profiles_microsoft_store.json", "launcher_profiles.json"}) {
    const jsonValue document = parseJSON(fileContent(official / name)).value_or(jsonValue());
    const jsonValue& entry = document["profiles"]["kestro-launcher-fabric"];
    EXPECT_EQ(entry["lastVersionId"], id) << name;
    EXPECT_EQ(entry["name"], "Ulvo · Fabric") << name;
    EXPECT_TRUE(samePath(entry.value("gameDir", ""), utf8Path(program->gameDir("fabric")))) << name;
    // The property through which Fabric's loader is told of mods outside the profile's own mods
    // folder.
    EXPECT_TRUE(entry.value("javaArgs", "").contains("-Dfabric.addMods=")) << name;
  }
  const jsonValue storeAfter =
      parseJSON(fileContent(official / "launcher_profiles_microsoft_store.json")).value();
  EXPECT_EQ(storeAfter["selectedProfile"], "a1");
  // Compared as parsed values, since writing the document again may change its spacing without
  // changing the entry.
  EXPECT_EQ(storeAfter["profiles"]["a1"], parseJSON(store).value()["profiles"]["a1"]);
  EXPECT_EQ(parseJSON(fileContent(official / "launcher_profiles.json")).value()["settings"],
            (jsonValue{{"enableSnapshots", false}}));
  // The backups are compared as text with what the test wrote: they have to be exact copies taken
  // before the entry was added.
  EXPECT_EQ(fileContent(program->dataDir() / "launcher-backup" / "launcher_profiles_microsoft_store.json"),
            store);
  EXPECT_EQ(fileContent(program->dataDir() / "launcher-backup" / "launcher_profiles.json"), classic);
  // The client runtime folder is filled as for a game of our own.
  const fs::path runtime = program->gameDir("fabric") / "kestro-client-runtime";
  for (const auto& jar : {"sodium.jar", "fabric-api.jar", "kestro-client.jar", "kestro-vanilla-options.jar"})
    EXPECT_TRUE(fs::is_regular_file(runtime / jar)) << jar;

  const jsonValue status = statusOf("fabric");
  EXPECT_EQ(status["installed"], true);
  EXPECT_EQ(status["version"], id);

  // A second prepare with nothing changed writes nothing.
  const auto written = fs::last_write_time(official / "launcher_profiles.json");
  const std::string before = fileContent(official / "launcher_profiles.json");
  // Lets the clock move on, so that a rewrite would get a time different from the one noted.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(program->action(R"({"action":"official-prepare","id":"fabric"})")["message"],
            "설치했어요. 공식 런처에서 Ulvo · Fabric 프로필을 선택하세요.");
  EXPECT_EQ(fileContent(official / "launcher_profiles.json"), before);
  EXPECT_EQ(fs::last_write_time(official / "launcher_profiles.json"), written);
}

TEST_F(OfficialThroughTheProgram, ImportCopiesWhatTheProfileLacksAndOfficialPlayOpensTheLauncher) {
#ifndef _WIN32
  // The official launcher as Linux ships it, found on PATH: a stand-in that leaves a mark.
  testFolder bin;
  const fs::path mark = bin.path() / "opened";
  // The mark's path is written into the script, so its appearance proves that this very program
  // was run.
  writeBytes(bin.path() / "minecraft-launcher", "#!/bin/sh\necho opened > '" + mark.string() + "'\n");
  fs::permissions(bin.path() / "minecraft-launcher", fs::perms::owner_all);
  start({"PATH=" + bin.path().string() + ":/usr/bin:/bin"});
  if (!program) return;
  const fs::path official = program->minecraftDir();
  writeBytes(official / "options.txt", "lang:ko_kr\n");
  writeBytes(official / "servers.dat", "servers");
  writeBytes(official / "saves" / "첫 월드" / "level.dat", "level");
  // The file by which the game marks a world as in use. It belongs to the running game and not to
  // the world's content, so the import has to leave it out.
  writeBytes(official / "saves" / "첫 월드" / "session.lock", "lock");

  EXPECT_EQ(program->action(R"({"action":"import-local-game","id":"vanilla"})"),
            (jsonValue{{"message", "로컬 설정·서버 목록을 확인했고, 싱글플레이 월드 1개를 가져왔어요."}}));
  const fs::path profile = program->gameDir("vanilla");
  EXPECT_EQ(fileContent(profile / "options.txt"), "lang:ko_kr\n");
  EXPECT_EQ(fileContent(profile / "servers.dat"), "servers");
  EXPECT_EQ(fileContent(profile / "saves" / "첫 월드" / "level.dat"), "level");
  EXPECT_FALSE(fs::exists(profile / "saves" / "첫 월드" / "session.lock"));
  // The world is already in the profile, so a second import counts 0 where the first counted 1.
  EXPECT_EQ(program->action(R"({"action":"import-local-game","id":"vanilla"})"),
            (jsonValue{{"message", "로컬 설정·서버 목록을 확인했고, 싱글플레이 월드 0개를 가져왔어요."}}));

  // An object without a "profiles" key is enough for the play action, which has to register the
  // profile in it and still succeed.
  writeBytes(official / "launcher_profiles.json", "{}");
  EXPECT_EQ(program->action(R"({"action":"official-play","id":"vanilla"})"),
            (jsonValue{{"message", "공식 런처에서 Ulvo · 바닐라 프로필을 선택하고 플레이를 누르세요."}}));
  // The reply does not show that the script has finished, so the mark is polled for, with 20
  // seconds as the limit.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(mark) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(fs::exists(mark));
#else
  GTEST_SKIP() << "the program with the fakes is built by the Linux build only";
#endif
}

}  // namespace
}  // namespace kestro
