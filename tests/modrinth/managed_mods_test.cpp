/*
 * Takes the three managed mods, Fabric API, Sodium and Mod Menu, through choosing a release,
 * installing, updating, rolling back and checking for updates against a fake Modrinth. The first
 * fixture calls the functions directly; the second posts the same operations as page actions to a
 * launcher that shares its data folder and fake. A test publishes releases, puts JARs into a
 * profile's mods folder, makes the call and compares file bytes, message texts and received
 * requests. Where a refusal must change nothing, the files of the whole data folder are captured
 * before and after and compared.
 */
#include "modrinth/managed_mods.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <thread>

#ifndef _WIN32
#endif

#include "app/api_server.h"
#include "base/digest.h"
#include "base/files.h"
#include "base/text.h"
#include "content/mods.h"
#include "fakes/fake_modrinth.h"
#include "net/hosts.h"
#include "test_folder.h"
#include "test_launcher.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

using modrinthHosts::api;
using modrinthHosts::cdn;

// Modrinth's ids of the three managed projects; their slugs are the mod ids.
const std::map<std::string, std::string> projectIDs{
    {"fabric-api", "P7dR8mSH"}, {"sodium", "AANobbMI"}, {"modmenu", "mOgUt4GM"}};

// Every file under a folder with its bytes, to show that a refusal changed nothing.
std::map<std::string, std::string> contents(const fs::path& root) {
  std::map<std::string, std::string> files;
  // The directory iterator throws for a folder that does not exist, so a missing root is answered
  // with an empty map.
  if (!fs::exists(root)) return files;
  // Folders themselves are not recorded. A call that does no more than create an empty directory
  // still compares as having changed nothing.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[utf8Path(fs::relative(entry.path(), root))] = *readFile(entry.path());
  return files;
}

fakeModVersion releaseOf(const std::string& id, const std::string& projectID, const std::string& number,
                         const std::string& game, std::vector<fakeModFile> files) {
  // What is not set here keeps the fake's defaults.
  fakeModVersion v;
  v.id = id;
  v.projectID = projectID;
  v.number = number;
  v.games = {game};
  v.files = std::move(files);
  return v;
}

// A digest in capitals, as a listing may write it.
std::string upperHex(std::string_view bytes) {
  // The digest comes in lower case, and just the letters a to f need changing: 3af0 becomes 3AF0.
  std::string hex = digestHex(digestAlgorithm::sha512, bytes);
  for (char& c : hex)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return hex;
}

class ManagedMods : public ::testing::Test {
 protected:
  // The slug is registered along with the project id because the launcher uses both: the version
  // list is asked for under sodium, while the file's address contains AANobbMI.
  ManagedMods() {
    for (const auto& [mod, id] : projectIDs) modrinth.project(id, "mod", "required", mod);
  }

  // A release of a catalog mod for a game version, its JAR carrying the mod's id and catalog
  // name. The file name has a "+", which the CDN URL writes as %2B.
  std::string release(const std::string& modID, const std::string& number, bool newest = false,
                      const std::string& game = "1.20.1") {
    // The defaults differ between the two helpers: release adds a version without making it the
    // newest, publish makes it the newest unless told otherwise. The bytes are returned so that a
    // test can compare them with the installed file.
    std::string bytes = fabricJar(modID, modCatalog().at(modID).Name, number);
    publish(modID, number, {{modID + "-" + number + "+" + game + ".jar", bytes, true, ""}}, newest, game);
    return bytes;
  }

  // Returns the version's id.
  std::string publish(const std::string& modID, const std::string& number, std::vector<fakeModFile> files,
                      bool newest = true, const std::string& game = "1.20.1") {
    // Three letters, five digits and the closing zero fill the nine characters exactly. The
    // counter is raised first, so a test's first version is Ver00001, the id that the expected CDN
    // paths contain.
    char id[9];
    std::snprintf(id, sizeof id, "Ver%05d", ++versions);
    fakeModVersion v = releaseOf(id, projectIDs.at(modID), number, game, std::move(files));
    newest ? modrinth.newestVersion(v) : modrinth.version(v);
    return id;
  }

  fs::path modsFile(const profile& p, const std::string& name) const {
    return paths.modsDir(p.ID) / pathFromUTF8(name);
  }
  void put(const profile& p, const std::string& name, const std::string& bytes) {
    // A failed ASSERT leaves this helper and not the test that called it; the test is marked as
    // failed but goes on.
    ASSERT_TRUE(atomicWrite(modsFile(p, name), bytes));
  }
  std::string read(const fs::path& file) const {
    // A file that cannot be read gives a text with the reason, so a comparison fails with a
    // readable message instead of reading a missing value.
    auto bytes = readFile(file);
    return bytes ? *bytes : "(missing: " + bytes.error().text + ")";
  }
  modStatus row(const profile& p, const std::string& file) const {
    // Lists the folder afresh on each call and looks for the exact file name, so a switched-off
    // mod has to be asked for with its .disabled ending. If there is no such row, the test fails
    // and an empty row is returned.
    auto rows = listMods(paths, p);
    if (!rows) ADD_FAILURE() << rows.error().text;
    for (const auto& listed : rows.value_or(std::vector<modStatus>{}))
      if (listed.File == file) return listed;
    ADD_FAILURE() << file << " is not listed";
    return {};
  }
  result<std::string> install(const std::string& modID, const profile& p) {
    // Install and update are one function with a flag. Without it an installed mod is left as it
    // is; with it the file is compared with the newest release and replaced if it differs.
    return installManaged(paths, client, modID, false, p);
  }
  result<std::string> update(const std::string& modID, const profile& p) {
    return installManaged(paths, client, modID, true, p);
  }

  // Members are built in this order: paths needs data, and modrinth and client need fake, so the
  // order cannot be changed freely.
  testFolder data;
  dataPaths paths{data.path(), data.path() / ".minecraft"};
  httpsFake fake;
  modrinthFake modrinth{fake};
  httpClient client{fake.settings()};
  int versions = 0;
  // A Fabric profile without the launcher's client, and the built-in one that carries it.
  profile plain{"custom-1", "plain", "1.20.1", "fabric", 4};
  profile withRuntime{"fabric", "Fabric", "1.21.11", "fabric", 4};
};

TEST_F(ManagedMods, InstallAsksForTheVersionListAndWritesTheReleaseUnderTheModId) {
  std::string bytes = release("sodium", "0.6.0");
  auto installed = install("sodium", plain);
  ASSERT_TRUE(installed) << installed.error().text;
  EXPECT_EQ(*installed, "Sodium 0.6.0 설치를 완료했어요.");
  // The file is stored under the mod's id, not under the release's name sodium-0.6.0+1.20.1.jar.
  // That fixed name is how later calls recognise a managed copy.
  EXPECT_EQ(read(modsFile(plain, "sodium.jar")), bytes);
  // Unescaped, the two filters are the JSON arrays ["1.20.1"] and ["fabric"], so Modrinth does the
  // filtering and sends no changelogs.
  EXPECT_EQ(modrinth.requestedTargets(api),
            (std::vector<std::string>{"/v2/project/sodium/version?game_versions=%5B%221.20.1%22%5D"
                                      "&include_changelog=false&loaders=%5B%22fabric%22%5D"}));
  EXPECT_EQ(modrinth.requestedTargets(cdn),
            (std::vector<std::string>{"/data/AANobbMI/versions/Ver00001/sodium-0.6.0%2B1.20.1.jar"}));
  auto listed = row(plain, "sodium.jar");
  EXPECT_TRUE(listed.Managed);
  EXPECT_FALSE(listed.Rollback);

  // Installed, switched on or off, it is not asked for again.
  EXPECT_EQ(*install("sodium", plain), "Sodium이 이미 설치되어 있어요.");
  fs::rename(modsFile(plain, "sodium.jar"), modsFile(plain, "sodium.jar.disabled"));
  EXPECT_EQ(*install("sodium", plain), "Sodium이 이미 설치되어 있어요.");
  // One request for the list and one for the file, both from the first install. The two repeated
  // installs added none.
  EXPECT_EQ(fake.received().size(), 2u);
}

TEST_F(ManagedMods, TheReleaseIsTheFirstWithAJarPrimaryFirstAndTheListIsTrusted) {
  // The digest is a placeholder: remote only chooses a file and does not download it, so nothing
  // is compared with it here.
  auto file = [](const std::string& name, bool primary, bool withURL = true) {
    return jsonValue{{"url", withURL ? "https://" + cdn + "/data/AANobbMI/versions/x/" + name : ""},
                     {"filename", name},
                     {"primary", primary},
                     {"hashes", {{"sha512", "00"}}}};
  };
  auto version = [](const std::string& type, const std::string& number, jsonValue files) {
    // Game versions and loaders that do not fit: Modrinth filtered already, so they are not read.
    return jsonValue{{"version_number", number},
                     {"version_type", type},
                     {"game_versions", {"1.7.10"}},
                     {"loaders", {"forge"}},
                     {"files", std::move(files)}};
  };
  struct choiceCase {
    std::string name;
    jsonValue list;
    std::string number, filename;  // the choice; empty number: none
  };
  // The search takes the first version of type release that has a usable JAR, and within it the
  // primary JAR or else the first one. In the ".JAR" case, A.JAR does not count because the ending
  // is compared with its letter case, so 0.6.0 has no JAR and c.jar of 0.5.0 is chosen.
  const std::vector<choiceCase> cases{
      {"beta first",
       {version("beta", "0.7.0", {file("b.jar", true)}), version("release", "0.6.0", {file("r.jar", true)})},
       "0.6.0",
       "r.jar"},
      {"no primary JAR: the first JAR",
       {version("release", "0.6.0", {file("x.zip", true), file("a.jar", false), file("b.jar", false)})},
       "0.6.0",
       "a.jar"},
      {"the primary JAR before others",
       {version("release", "0.6.0", {file("a.jar", false), file("b.jar", true)})},
       "0.6.0",
       "b.jar"},
      {"\".JAR\" is not \".jar\"",
       {version("release", "0.6.0", {file("A.JAR", true)}),
        version("release", "0.5.0", {file("c.jar", false)})},
       "0.5.0",
       "c.jar"},
      {"a file without a URL is no file",
       {version("release", "0.6.0", {file("a.jar", true, false), file("b.jar", false)})},
       "0.6.0",
       "b.jar"},
      {"only files without a URL", {version("release", "0.6.0", {file("a.jar", true, false)})}, "", ""},
      {"only other channels", {version("beta", "0.6.0", {file("a.jar", true)})}, "", ""},
      {"an empty list", jsonValue::array(), "", ""},
  };
  for (const auto& testCase : cases) {
    // Replaces the answer of the case before, so the cases can share one fake.
    fake.serve(api, "/v2/project/sodium/version", testCase.list.dump());
    auto chosen = remote(client, "sodium", plain);
    if (testCase.number.empty()) {
      ASSERT_FALSE(chosen) << testCase.name;
      EXPECT_EQ(chosen.error().text, "Minecraft 1.20.1과 호환되는 Sodium 정식 버전이 없어요.")
          << testCase.name;
      continue;
    }
    ASSERT_TRUE(chosen) << testCase.name << ": " << chosen.error().text;
    EXPECT_EQ(chosen->release.Version, testCase.number) << testCase.name;
    EXPECT_EQ(chosen->file.Filename, testCase.filename) << testCase.name;
  }

  // Ids outside the catalog and vanilla profiles never reach Modrinth.
  std::size_t asked = fake.received().size();
  // An id has to match a catalog key exactly, so "Sodium" is refused for its capital letter. The
  // last entry has a good id and is refused for its loader.
  for (const auto& [id, p] : std::vector<std::pair<std::string, profile>>{
           {"lithium", plain},
           {"../sodium", plain},
           {"Sodium", plain},
           {"sodium", profile{"vanilla", "v", "1.20.1", "vanilla", 3}}}) {
    auto refused = remote(client, id, p);
    ASSERT_FALSE(refused) << id;
    EXPECT_EQ(refused.error().text, "지원되는 Fabric 모드를 선택해 주세요.") << id;
    EXPECT_EQ(install(id, p).error().text, "지원되는 Fabric 모드를 선택해 주세요.") << id;
  }
  EXPECT_EQ(fake.received().size(), asked);
}

TEST_F(ManagedMods, UpdateKeepsTheReplacedFileAsTheBackupAndRollbackPutsItBack) {
  std::string old = release("sodium", "0.5.0");
  // Has to happen before the newer release is published, otherwise 0.6.0 would be installed at
  // once and there would be nothing to update.
  ASSERT_TRUE(install("sodium", plain));
  std::string newer = release("sodium", "0.6.0", true);
  auto updated = update("sodium", plain);
  ASSERT_TRUE(updated) << updated.error().text;
  EXPECT_EQ(*updated, "Sodium 0.6.0 설치를 완료했어요.");
  // Backups lie outside the mods folder, one folder for each profile, so the game does not find a
  // second copy of the mod among its mods.
  fs::path backup = data.path() / "mod-backups" / "custom-1" / "sodium.jar";
  EXPECT_EQ(read(modsFile(plain, "sodium.jar")), newer);
  EXPECT_EQ(read(backup), old);
  EXPECT_TRUE(row(plain, "sodium.jar").Rollback);

  auto restored = rollback(paths, "sodium", plain);
  ASSERT_TRUE(restored) << restored.error().text;
  EXPECT_EQ(*restored, "Sodium 이전 버전으로 되돌렸어요.");
  EXPECT_EQ(read(modsFile(plain, "sodium.jar")), old);
  // Rolling back uses the backup up. With the file gone there is no second step, and the row stops
  // offering one.
  EXPECT_FALSE(fs::exists(backup));
  EXPECT_FALSE(row(plain, "sodium.jar").Rollback);
  // Only one step back.
  EXPECT_EQ(rollback(paths, "sodium", plain).error().text, "복구할 이전 버전이 없어요.");

  // Updating again backs up what is there now.
  ASSERT_TRUE(update("sodium", plain));
  EXPECT_EQ(read(modsFile(plain, "sodium.jar")), newer);
  EXPECT_EQ(read(backup), old);
  // A backup without a managed mod to restore it to is not offered.
  EXPECT_EQ(rollback(paths, "fabric-api", plain).error().text, "복구할 이전 버전이 없어요.");
  ASSERT_TRUE(atomicWrite(paths.backupMod(plain.ID, "modmenu"), old));
  // The backup for modmenu exists, but the managed name is modmenu.jar in lower case. This copy
  // counts as the user's own, so the rollback must not overwrite it.
  put(plain, "ModMenu.jar", fabricJar("modmenu"));
  EXPECT_EQ(rollback(paths, "modmenu", plain).error().text, "복구할 이전 버전이 없어요.");
}

TEST_F(ManagedMods, ASwitchedOffModIsUpdatedAndRolledBackUnderItsDisabledName) {
  std::string old = fabricJar("sodium", "Sodium", "0.5.0");
  put(plain, "sodium.jar.disabled", old);
  std::string newer = release("sodium", "0.6.0");
  ASSERT_TRUE(update("sodium", plain));
  // An update keeps the mod switched off: the new bytes go under the disabled name, and no enabled
  // copy may appear beside it.
  EXPECT_EQ(read(modsFile(plain, "sodium.jar.disabled")), newer);
  EXPECT_FALSE(fs::exists(modsFile(plain, "sodium.jar")));
  // The backup's name does not tell whether the mod was on or off. The rollback below still
  // restores it under the disabled name, the one the installed file has.
  EXPECT_EQ(read(paths.backupMod(plain.ID, "sodium")), old);
  auto listed = row(plain, "sodium.jar.disabled");
  EXPECT_FALSE(listed.Enabled);
  EXPECT_TRUE(listed.Rollback);
  ASSERT_TRUE(rollback(paths, "sodium", plain));
  EXPECT_EQ(read(modsFile(plain, "sodium.jar.disabled")), old);
  EXPECT_FALSE(fs::exists(modsFile(plain, "sodium.jar")));
}

TEST_F(ManagedMods, AModThatMatchesTheNewestReleaseIsNotDownloadedAgain) {
  // Modrinth's digest in capitals: the comparisons ignore letter case.
  std::string bytes = fabricJar("fabric-api", "Fabric API", "0.92.0");
  // The listed digest is the same SHA-512 in capitals. It is compared twice: with the download,
  // and later with the installed file to decide whether an update is needed.
  publish("fabric-api", "0.92.0", {{"fabric-api-0.92.0.jar", bytes, true, upperHex(bytes)}});
  // Updating a mod that is not installed installs it.
  auto installed = update("fabric-api", plain);
  ASSERT_TRUE(installed) << installed.error().text;
  EXPECT_EQ(*installed, "Fabric API 0.92.0 설치를 완료했어요.");
  auto before = contents(data.path());
  EXPECT_EQ(*update("fabric-api", plain), "Fabric API가 최신 버전이에요.");
  EXPECT_EQ(contents(data.path()), before);
  // The single download belongs to the first call, which installed the mod. The second call read
  // the version list and found the digests equal.
  EXPECT_EQ(modrinth.cdnCalls(), 1);
  // Nothing was replaced, so no backup was made and there is nothing to go back to.
  EXPECT_FALSE(row(plain, "fabric-api.jar").Rollback);
}

TEST_F(ManagedMods, ModMenuBringsFabricApiFirstUnlessFabricApiIsSwitchedOff) {
  std::string apiJar = release("fabric-api", "0.92.0");
  std::string menuJar = release("modmenu", "7.2.2");
  auto installed = install("modmenu", plain);
  ASSERT_TRUE(installed) << installed.error().text;
  EXPECT_EQ(*installed, "Mod Menu 7.2.2 설치를 완료했어요.");
  EXPECT_EQ(read(modsFile(plain, "fabric-api.jar")), apiJar);
  EXPECT_EQ(read(modsFile(plain, "modmenu.jar")), menuJar);
  auto downloads = modrinth.requestedTargets(cdn);
  // A fatal check, because the next lines index both entries. The project ids in the paths show
  // the order: Fabric API is fetched before the mod that needs it.
  ASSERT_EQ(downloads.size(), 2u);
  EXPECT_TRUE(downloads[0].starts_with("/data/P7dR8mSH/")) << downloads[0];
  EXPECT_TRUE(downloads[1].starts_with("/data/mOgUt4GM/")) << downloads[1];

  // Fabric API that is there but switched off is not installed a second time.
  profile off{"custom-2", "off", "1.20.1", "fabric", 4};
  put(off, "fabric-api.jar.disabled", fabricJar("fabric-api", "Fabric API", "0.90.0"));
  auto before = contents(data.path());
  // Taken before the call to show that a switched-off Fabric API is noticed from the files alone,
  // without asking Modrinth anything.
  std::size_t asked = fake.received().size();
  EXPECT_EQ(install("modmenu", off).error().text, "Mod Menu를 설치하기 전에 Fabric API를 켜 주세요.");
  EXPECT_EQ(contents(data.path()), before);
  EXPECT_EQ(fake.received().size(), asked);

  // The client runtime's Fabric API counts with its file in place too.
  release("modmenu", "16.0.0", false, "1.21.11");
  ASSERT_TRUE(
      atomicWrite(paths.clientRuntimeDir(withRuntime.ID) / "fabric-api.jar", std::string(2426039, 'x')));
  EXPECT_EQ(*install("modmenu", withRuntime), "Mod Menu 16.0.0 설치를 완료했어요.");
  // The runtime's copy was enough, so no second Fabric API was put into the mods folder, where the
  // game would meet the mod twice.
  EXPECT_FALSE(fs::exists(modsFile(withRuntime, "fabric-api.jar")));
}

TEST_F(ManagedMods, AnUpdateThatCannotWriteLeavesTheOldFileInPlaceAndItsBackupFirst) {
  const std::string old = fabricJar("sodium", "Sodium", "0.5.0");
  // The new file is larger than the file size limit set below, so only its write fails.
  const std::string newer = fabricJar("sodium", "Sodium", "0.6.0", 256 * 1024);
  publish("sodium", "0.6.0", {{"sodium-0.6.0.jar", newer, true, ""}});

  // The backup cannot be written: a folder stands at its path. Nothing else may change.
  profile blocked{"custom-2", "blocked", "1.20.1", "fabric", 4};
  put(blocked, "sodium.jar", old);
  // A file cannot take the place of a directory, so writing the backup fails here on every system,
  // without the file size limit used further down.
  fs::create_directories(paths.backupMod(blocked.ID, "sodium"));
  auto before = contents(data.path());
  ASSERT_FALSE(update("sodium", blocked));
  EXPECT_EQ(read(modsFile(blocked, "sodium.jar")), old);
  // The backup is written before the mod's file is touched. If it fails, the update stops there
  // and the installed version is still whole.
  EXPECT_EQ(contents(data.path()), before);

#ifdef _WIN32
  // The first half has already run on Windows too; just the part below is left out.
  GTEST_SKIP() << "a write is made to fail through the POSIX file size limit";
#else
  // The new file cannot be written: the old one is still in place and the backup holds it.
  put(plain, "sodium.jar", old);
  // Starts out as a success, so the check after the call can pass only if the update really
  // returned an error.
  result<std::string> updated = std::string();
  // The limit is 65536 bytes. The new JAR is made with 262144 bytes of filling and goes over it,
  // while the small old one fits, so the backup succeeds and the write of the new file is what
  // fails.
  withFileSizeLimit(64 * 1024, [&] { updated = update("sodium", plain); });
  ASSERT_FALSE(updated);
  EXPECT_EQ(read(modsFile(plain, "sodium.jar")), old);
  EXPECT_EQ(read(paths.backupMod(plain.ID, "sodium")), old);
#endif
}

TEST_F(ManagedMods, CopiesThatAreNotManagedOrAlreadyBuiltInStopTheInstallBeforeAnyWrite) {
  release("sodium", "0.6.0");
  release("fabric-api", "0.92.0");
  struct blockedCase {
    std::string name;
    std::map<std::string, std::string> files;
    std::string mod;
    bool asUpdate;
    std::string text;
    int apiCalls;  // what it may ask before refusing
  };
  // The first case is found after the version list was asked for, hence its one call: the file has
  // the managed name but holds another mod. In the others the mod itself is already there under a
  // different name or twice, which the folder alone shows, so nothing is asked.
  const std::vector<blockedCase> cases{
      {"another mod under sodium.jar",
       {{"sodium.jar", fabricJar("other")}},
       "sodium",
       false,
       "설치 위치에 다른 파일이 있어요.",
       1},
      {"Fabric API from discovery",
       {{"modrinth-P7dR8mSH.jar", fabricJar("fabric-api")}},
       "fabric-api",
       false,
       "Fabric API의 다른 JAR이 있어요. 중복 설치를 막았습니다.",
       0},
      {"Sodium under another name",
       {{"Sodium.jar", fabricJar("sodium")}},
       "sodium",
       true,
       "Sodium의 다른 JAR이 있어요. 중복 설치를 막았습니다.",
       0},
      {"two managed copies",
       {{"sodium.jar", fabricJar("sodium")}, {"sodium.jar.disabled", fabricJar("sodium")}},
       "sodium",
       true,
       "Sodium의 다른 JAR이 있어요. 중복 설치를 막았습니다.",
       0},
  };
  int index = 10;
  for (const auto& testCase : cases) {
    // A profile of its own for each case, custom-10 to custom-13, keeps the JARs of one case out
    // of the next one's folder.
    profile p{"custom-" + std::to_string(index++), "p", "1.20.1", "fabric", 4};
    for (const auto& [name, bytes] : testCase.files) put(p, name, bytes);
    auto before = contents(data.path());
    auto apiBefore = modrinth.apiCalls();
    auto refused = installManaged(paths, client, testCase.mod, testCase.asUpdate, p);
    ASSERT_FALSE(refused) << testCase.name;
    EXPECT_EQ(refused.error().text, testCase.text) << testCase.name;
    EXPECT_EQ(contents(data.path()), before) << testCase.name;
    // The fake counts over the whole test, so the case's own calls are the difference.
    EXPECT_EQ(modrinth.apiCalls() - apiBefore, testCase.apiCalls) << testCase.name;
  }
  EXPECT_EQ(modrinth.cdnCalls(), 0);

  // The client runtime carries Sodium and Fabric API on this profile: nothing to ask for.
  std::size_t asked = fake.received().size();
  EXPECT_EQ(*install("sodium", withRuntime), "Sodium은 이 프로필에 기본 포함돼요.");
  EXPECT_EQ(*update("fabric-api", withRuntime), "Fabric API는 이 프로필에 기본 포함돼요.");
  EXPECT_EQ(fake.received().size(), asked);
  // Being told that the mod is built in must not even create the profile's mods folder.
  EXPECT_FALSE(fs::exists(paths.modsDir(withRuntime.ID)));
}

TEST_F(ManagedMods, ADownloadThatFailsItsChecksChangesNothing) {
  std::string old = fabricJar("sodium", "Sodium", "0.5.0");
  std::string good = fabricJar("sodium", "Sodium", "0.6.0");
  // What is done to the served release after it has been published, for faults that the file's
  // bytes and listed digest cannot express.
  enum class tamper { none, dropDigest, removeFromCDN };
  struct badCase {
    std::string name;
    std::string bytes;
    std::string listedSHA512;  // empty: the bytes' own
    tamper change;
    std::string text;
  };
  // The digest is checked before the JAR is looked into. "another mod" and "no JAR" therefore
  // carry a matching digest and are refused for their content: one has the id sodium-extra, the
  // other cannot be opened as an archive.
  const std::vector<badCase> cases{
      {"another digest", good, std::string(128, '0'), tamper::none,
       "다운로드 파일의 SHA-512가 일치하지 않습니다."},
      {"no digest", good, "", tamper::dropDigest, "다운로드 파일의 SHA-512가 일치하지 않습니다."},
      {"another mod", fabricJar("sodium-extra", "Sodium Extra", "0.6.0"), "", tamper::none,
       "다운로드한 JAR의 모드 ID가 일치하지 않습니다."},
      {"no JAR", "not a jar", "", tamper::none, "올바른 JAR 압축 파일이 아닙니다."},
      {"no file on the CDN", good, "", tamper::removeFromCDN, "cdn.modrinth.com 응답 오류 (HTTP 404)"},
  };
  int index = 20;
  for (const auto& testCase : cases) {
    fakeModFile file{"sodium-0.6.0.jar", testCase.bytes, true, testCase.listedSHA512};
    // Published as the newest, so this case's file is the one chosen. The id is kept because the
    // two changes below must address the same version.
    std::string versionID = publish("sodium", "0.6.0", {file});
    if (testCase.change == tamper::dropDigest) {
      // The same release as Modrinth would list it without a SHA-512.
      jsonValue listed =
          modrinth.versionDocument(releaseOf(versionID, "AANobbMI", "0.6.0", "1.20.1", {file}));
      // A missing digest is refused just like a wrong one. If it were taken as nothing to check, a
      // file could be installed unverified.
      listed["files"][0]["hashes"].erase("sha512");
      fake.serve(api, "/v2/project/sodium/version", jsonValue::array({listed}).dump());
    }
    if (testCase.change == tamper::removeFromCDN)
      fake.serve(cdn, modrinthFake::cdnPath("AANobbMI", versionID, file.filename), fakeResponse{404, "", {}});
    // As an install and as an update of an older copy.
    for (bool installed : {false, true}) {
      // Two profiles for each of the five cases, custom-20 to custom-29, so no run finds files
      // left by another.
      profile p{"custom-" + std::to_string(index++), "p", "1.20.1", "fabric", 4};
      if (installed) put(p, "sodium.jar", old);
      auto before = contents(data.path());
      auto refused = installManaged(paths, client, "sodium", installed, p);
      ASSERT_FALSE(refused) << testCase.name;
      EXPECT_EQ(refused.error().text, testCase.text) << testCase.name;
      // The comparison covers the whole data folder, including mod-backups. So the checks have to
      // be over before the backup is written, not just before the mod is replaced.
      EXPECT_EQ(contents(data.path()), before) << testCase.name;
    }
    // The listing as the fake keeps it, for the next case.
    modrinth.project("AANobbMI", "mod", "required", "sodium");
  }
}

TEST_F(ManagedMods, TheUpdateCheckListsManagedModsWhoseFileIsNotTheNewestRelease) {
  // No managed mod: no question to Modrinth.
  put(plain, "local-x.jar", fabricJar("x"));
  put(plain, "Sodium.jar", fabricJar("sodium"));
  // Neither JAR has a managed name: local-x.jar is a foreign mod, and Sodium.jar differs from
  // sodium.jar in its capital letter. With nothing to compare there is no reason to ask Modrinth.
  auto none = checkUpdates(paths, client, plain);
  ASSERT_TRUE(none) << none.error().text;
  EXPECT_EQ(encodeReply(toJSON(*none)), "{\"message\":\"업데이트할 관리 모드가 없어요.\",\"updates\":[]}\n");
  EXPECT_EQ(fake.received().size(), 0u);

  profile p{"custom-2", "p", "1.20.1", "fabric", 4};
  put(p, "sodium.jar.disabled", fabricJar("sodium", "Sodium", "0.5.0"));
  // Installed with the very bytes of the release, so the digests agree and Fabric API stays out of
  // the result. Sodium is listed although it is switched off.
  put(p, "fabric-api.jar", release("fabric-api", "0.92.0"));
  release("sodium", "0.6.0");
  auto found = checkUpdates(paths, client, p);
  ASSERT_TRUE(found) << found.error().text;
  EXPECT_EQ(encodeReply(toJSON(*found)),
            "{\"message\":\"업데이트 1개를 찾았어요.\",\"updates\":[{\"id\":\"sodium\",\"name\":\"Sodium\","
            "\"version\":\"0.6.0\"}]}\n");
  // The check compares the installed files with the listed digests and downloads no JAR.
  EXPECT_EQ(modrinth.cdnCalls(), 0);

  ASSERT_TRUE(update("sodium", p));
  auto current = checkUpdates(paths, client, p);
  ASSERT_TRUE(current);
  EXPECT_EQ(current->Message, "관리 중인 모드가 최신 버전이에요.");
  EXPECT_TRUE(current->Updates.empty());

  // Any failure ends the whole check.
  fake.serve(api, "/v2/project/sodium/version", fakeResponse{500, "", {}});
  // Fabric API could still be checked, but its result is not returned: the error replaces the
  // whole answer, so an incomplete list cannot pass for a full one.
  EXPECT_EQ(checkUpdates(paths, client, p).error().text, "api.modrinth.com 응답 오류 (HTTP 500)");
}

class ManagedModActions : public ManagedMods {
 protected:
  // The launcher member is already built when this body runs, so the profile is found because the
  // file is read later than that. EXPECT is used because a fatal check cannot return from a
  // constructor.
  ManagedModActions() { EXPECT_TRUE(writeJSON(paths.profilesFile(), std::vector<profile>{plain})); }

  // Gives back the reply's body alone. Success and failure are told apart by its message or error
  // key.
  std::string post(const std::string& body) { return test.postAction(body).body; }

  // Shares the data folder and the fake with the base fixture, so put, read and the request counts
  // see what the launcher does.
  testLauncher test{data.path(), fake.settings()};
};

TEST_F(ManagedModActions, TheFourActionsReachTheManagedModsAndAnswerThePage) {
  // The ids fabric and vanilla belong to built-in profiles; the fixture wrote just custom-1 to the
  // profiles file.
  EXPECT_EQ(post(R"({"action":"mod-updates","id":"fabric"})"),
            "{\"message\":\"업데이트할 관리 모드가 없어요.\",\"updates\":[]}\n");
  EXPECT_EQ(post(R"({"action":"mod-install","id":"fabric","item":"sodium"})"),
            "{\"message\":\"Sodium은 이 프로필에 기본 포함돼요.\"}\n");
  EXPECT_EQ(fake.received().size(), 0u);
  EXPECT_EQ(post(R"({"action":"mod-rollback","id":"vanilla","item":"sodium"})"),
            "{\"error\":\"Ulvo 클라이언트 또는 Fabric 프로필에서 모드를 관리해 주세요.\"}\n");

  std::string old = release("sodium", "0.5.0");
  EXPECT_EQ(post(R"({"action":"mod-install","id":"custom-1","item":"sodium"})"),
            "{\"message\":\"Sodium 0.5.0 설치를 완료했어요.\"}\n");
  std::string newer = release("sodium", "0.6.0", true);
  EXPECT_EQ(post(R"({"action":"mod-updates","id":"custom-1"})"),
            "{\"message\":\"업데이트 1개를 찾았어요.\",\"updates\":[{\"id\":\"sodium\",\"name\":\"Sodium\","
            "\"version\":\"0.6.0\"}]}\n");
  EXPECT_EQ(post(R"({"action":"mod-update","id":"custom-1","item":"sodium"})"),
            "{\"message\":\"Sodium 0.6.0 설치를 완료했어요.\"}\n");
  EXPECT_EQ(read(modsFile(plain, "sodium.jar")), newer);
  EXPECT_EQ(post(R"({"action":"mod-rollback","id":"custom-1","item":"sodium"})"),
            "{\"message\":\"Sodium 이전 버전으로 되돌렸어요.\"}\n");
  EXPECT_EQ(read(modsFile(plain, "sodium.jar")), old);
  // The rollback before this one used the backup up, so the same request now gives an error reply.
  EXPECT_EQ(post(R"({"action":"mod-rollback","id":"custom-1","item":"sodium"})"),
            "{\"error\":\"복구할 이전 버전이 없어요.\"}\n");
}

TEST_F(ManagedModActions, ModMenuOnAProfileNeverPlayedLeansOnTheRuntimesFabricApi) {
  // The built-in profiles carry Fabric API in their client runtime, whose folder does not exist
  // before the first launch; the launch puts it in place.
  const fs::path runtimeDir = paths.clientRuntimeDir(withRuntime.ID);
  // The test means nothing unless the runtime folder is missing at the start, so this is checked
  // first.
  ASSERT_FALSE(fs::exists(runtimeDir));
  std::string menuJar = release("modmenu", "16.0.0", false, "1.21.11");
  EXPECT_EQ(post(R"({"action":"mod-install","id":"fabric","item":"modmenu"})"),
            "{\"message\":\"Mod Menu 16.0.0 설치를 완료했어요.\"}\n");
  EXPECT_EQ(read(modsFile(withRuntime, "modmenu.jar")), menuJar);
  // Nothing but Mod Menu was fetched, and no second Fabric API was added beside the runtime's.
  EXPECT_EQ(modrinth.requestedTargets(cdn),
            (std::vector<std::string>{"/data/mOgUt4GM/versions/Ver00001/modmenu-16.0.0%2B1.21.11.jar"}));
  EXPECT_FALSE(fs::exists(modsFile(withRuntime, "fabric-api.jar")));
  // The install counts on the runtime's Fabric API but does not put it in place; the folder is
  // still missing afterwards.
  EXPECT_FALSE(fs::exists(runtimeDir));

  // A switched-off Mod Menu in the other built-in profile, also never played, is switched on.
  const profile client{"client", "client", "1.21.11", "client", 4};
  put(client, "modmenu.jar.disabled", menuJar);
  EXPECT_EQ(post(R"({"action":"mod-toggle","id":"client","item":"modmenu.jar.disabled","enabled":true})"),
            "{\"message\":\"모드 설정을 저장했어요.\"}\n");
  // Switching the mod on renamed its file, so it is now listed without the .disabled ending.
  EXPECT_TRUE(row(client, "modmenu.jar").Enabled);
  EXPECT_FALSE(fs::exists(paths.clientRuntimeDir(client.ID)));
}

// A mod download runs inside its request, holding the request lock; a host that stops answering
// must not keep the launcher waiting with no way out.
TEST_F(ManagedModActions, ASlowHostIsStoppedByTheDeadlineOrByCancelDownload) {
  const std::string host(hosts::modrinthAPI);
  const std::string list = "/v2/project/sodium/version";
  // The stall of 60 seconds is far longer than the 300 ms deadline set below, so the deadline is
  // what ends the first install.
  fake.stall(host, list, std::chrono::seconds(60));
  const std::string install = R"({"action":"mod-install","id":"custom-1","item":"sodium"})";

  test.owner.modDownloadTimeout = std::chrono::milliseconds(300);
  EXPECT_EQ(
      post(install),
      "{\"error\":\"다운로드가 너무 오래 걸려 멈췄어요. 인터넷 연결을 확인한 뒤 다시 시도해 주세요.\"}\n");
  EXPECT_FALSE(fs::exists(modsFile(plain, "sodium.jar")));

  // Now the deadline lies well beyond the 60 second stall. If the second install ends with the
  // cancellation text, the deadline cannot have been the cause.
  test.owner.modDownloadTimeout = std::chrono::minutes(10);
  // The first install has already called this address, so the loop below waits for the count to
  // rise above this value. The cancellation is then sent while the download is really waiting on
  // the host.
  const int before = fake.calls(host, list);
  // The launch policy is needed: without it the call may be put off until get(), and the loop
  // below would wait forever for a request that is not made.
  auto installing = std::async(std::launch::async, [&] { return post(install); });
  while (fake.calls(host, list) == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The install holds the request lock; the cancellation does not wait for it.
  EXPECT_EQ(post(R"({"action":"cancel-download"})"), "{\"message\":\"다운로드를 취소하는 중이에요.\"}\n");
  // Waits for the install's thread to finish, so the checks after it see its final state.
  EXPECT_EQ(installing.get(), "{\"error\":\"다운로드를 취소했어요.\"}\n");
  EXPECT_FALSE(fs::exists(modsFile(plain, "sodium.jar")));
  // The finished install no longer counts as running, so a late cancellation is refused and cannot
  // affect the next download.
  EXPECT_EQ(post(R"({"action":"cancel-download"})"), "{\"error\":\"취소할 다운로드가 없어요.\"}\n");
}

}  // namespace
}  // namespace kestro
