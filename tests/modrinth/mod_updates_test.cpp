/*
 * Runs the planning, applying and undoing of mod updates against a fake Modrinth, so that no test
 * touches the network. A scene publishes versions, puts JARs into the mods folder of a temporary
 * data directory and asks for a plan; the ID of that plan is what an apply has to be given.
 * Results are judged by the message returned, by the requests the fake received and by comparing
 * whole folders byte for byte. The order of calls carries meaning throughout: a version published
 * later counts as newer, and a snapshot or a changed answer must fall between the right two steps.
 */
#include "modrinth/mod_updates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

#include "base/digest.h"
#include "base/files.h"
#include "content/mod_holds.h"
#include "content/mods.h"
#include "fakes/fake_modrinth.h"
#include "modrinth/managed_mods.h"
#include "net/hosts.h"
#include "test_folder.h"

namespace kestro {
// Named, so its fixtures never meet the other units' of a unity batch.
namespace modUpdatesTest {

namespace fs = std::filesystem;

using modrinthHosts::api;
using modrinthHosts::cdn;

// Projects of the folder below: one installed through discovery, one managed mod, one library
// an update pulls in, one mod that another's new version cannot run beside.
const std::string lithiumProject = "gvQqBUqZ";
// A JAR of this project is expected to be listed as managed, which changes its rules: it is
// offered releases even where betas are allowed, and its previous file is kept under backupMod
// instead of updateBackups.
const std::string sodiumProject = "AANobbMI";
// versionID keeps four characters of a project id, so the ids here have to differ in their first
// four: gvQq, AANo, LiBr and YL57.
const std::string libraryProject = "LiBrArY1";
const std::string irisProject = "YL57xq9U";

// Every file under a folder with its bytes, to show that a refusal changed nothing.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
  // A sorted map, so two snapshots compare equal whatever order the directory iterator returns its
  // entries in.
  std::map<std::string, std::string> files;
  // A folder that does not exist gives the same empty map as an empty one; comparisons made with
  // this helper do not tell the two apart.
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[utf8Path(fs::relative(entry.path(), root))] = *readFile(entry.path());
  return files;
}

// One data directory, the Modrinth fake and a Fabric 1.20.1 profile, with versions published by
// a short call each. Table cases take one each, so no case sees another's folder or requests.
struct updateScene {
  // Projects are registered once here, while publish adds versions alone, so a test that publishes
  // for a new project id must add it to this list first.
  updateScene() {
    for (const auto& id : {lithiumProject, libraryProject, irisProject}) modrinth.project(id);
    modrinth.project(sodiumProject, "mod", "required", "sodium");
  }

  // Eight letters and digits, one per project and number.
  static std::string versionID(const std::string& projectID, const std::string& number) {
    // Lithium's 0.2.0 becomes gvQq + 020 + one zero of padding, gvQq0200, and 1.2.0b becomes
    // gvQq120b. Dots are dropped, so 1.10 and 11.0 of one project would share an id; pick numbers
    // that stay apart without them.
    std::string id = projectID.substr(0, 4);
    for (char c : number)
      if (std::isalnum(static_cast<unsigned char>(c))) id.push_back(c);
    while (id.size() < 8) id.push_back('0');
    return id.substr(0, 8);
  }

  // Publishes a version of a project whose JAR carries modID ("<mod id> mod" as its name) at
  // number, listed first as Modrinth lists the newest, and returns the JAR's bytes.
  std::string publish(const std::string& projectID, const std::string& modID, const std::string& number,
                      const std::string& type = "release", std::vector<versionDependency> dependencies = {}) {
    // The number goes into the JAR as well as into the listing, so two versions of one mod differ
    // in their bytes and therefore in the digest by which an installed file is looked up.
    std::string bytes = fabricJar(modID, modID + " mod", number);
    fakeModVersion v;
    v.id = versionID(projectID, number);
    v.projectID = projectID;
    v.number = number;
    v.type = type;
    v.games = {"1.20.1"};
    // cdnPathOf builds the same file name from the same parts; change the pattern in both places
    // or the failure cases will replace an answer nobody asks for.
    v.files = {{modID + "-" + number + ".jar", bytes, true, ""}};
    v.dependencies = std::move(dependencies);
    // What counts as newest is the order of the publish calls, not the number, so tests publish
    // the installed version first and the newer ones after it.
    modrinth.newestVersion(v);
    return bytes;
  }
  // The address at which the fake serves a published JAR, for a test that wants another answer
  // there. It takes the same project, mod id and number that publish was given.
  std::string cdnPathOf(const std::string& projectID, const std::string& modID,
                        const std::string& number) const {
    return modrinthFake::cdnPath(projectID, versionID(projectID, number), modID + "-" + number + ".jar");
  }

  fs::path modsFile(const std::string& name) const { return paths.modsDir(plain.ID) / pathFromUTF8(name); }
  // ASSERT_TRUE returns from the function it stands in, which therefore has to return void. A
  // failed write ends put, not the test that called it, though the failure is still recorded.
  void put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(atomicWrite(modsFile(name), bytes));
  }
  // A missing file reads as a marker text, so a comparison with the expected bytes fails with a
  // readable message instead of dereferencing an empty optional.
  std::string read(const std::string& name) const {
    auto bytes = readFile(modsFile(name));
    return bytes ? *bytes : "(missing)";
  }

  // The common folder: Lithium from discovery at 0.1.0, Sodium managed at 0.5.0, and a JAR of
  // the player's own that Modrinth does not know. Returns the bytes as installed, by file.
  std::map<std::string, std::string> standardFolder() {
    // Keyed by file name like filesUnder, so the map returned can be compared directly with a
    // snapshot of the mods folder. Only the first two JARs are published, which is what makes the
    // third unknown to the fake.
    std::map<std::string, std::string> installed{{lithiumFile, publish(lithiumProject, "lithium", "0.1.0")},
                                                 {"sodium.jar", publish(sodiumProject, "sodium", "0.5.0")},
                                                 {"my-own.jar", fabricJar("myown", "My Own", "1.0")}};
    for (const auto& [name, bytes] : installed) put(name, bytes);
    return installed;
  }

  // Returns a value, so it cannot use ASSERT: a file that is not listed records a failure and
  // yields an empty row. A listing that fails altogether ends the same way, through the empty
  // vector.
  modStatus rowOf(const std::string& file) const {
    for (const auto& row : listMods(paths, plain).value_or(std::vector<modStatus>{}))
      if (row.File == file) return row;
    ADD_FAILURE() << file << " is not listed";
    return {};
  }

  result<modUpdatePlan> plan() { return planModUpdates(paths, client, plain); }
  result<std::string> apply(const std::string& id) { return applyModUpdates(paths, client, id, plain); }

  inline static const std::string lithiumFile = "modrinth-" + lithiumProject + ".jar";
  // Members are initialised in the order they are declared: the paths need the data folder, and
  // the Modrinth fake and the client need the HTTP fake. Keep each below what it is built from.
  testFolder data;
  dataPaths paths{data.path(), data.path() / ".minecraft"};
  httpsFake fake;
  modrinthFake modrinth{fake};
  httpClient client{fake.settings()};
  profile plain{"custom-1", "plain", "1.20.1", "fabric", 4};
};

// Flattens a plan to lines such as "sodium.jar 0.5.0 → 0.6.0", keeping the plan's own order, so
// one comparison covers file, both versions and sorting.
std::vector<std::string> offered(const modUpdatePlan& plan) {
  std::vector<std::string> rows;
  for (const auto& u : plan.Updates) rows.push_back(u.File + " " + u.From + " → " + u.To);
  return rows;
}

// GoogleTest builds a new fixture object for each test, so each TEST_F gets its own scene.
// Deriving from it lets the test bodies call plan and apply without naming an object.
class ModUpdates : public ::testing::Test, protected updateScene {};

TEST_F(ModUpdates, OneRequestForTheWholeFolderOffersNewerReleasesAndWritesNothing) {
  auto installed = standardFolder();
  publish(lithiumProject, "lithium", "0.2.0");
  publish(sodiumProject, "sodium", "0.6.0");
  // Taken after the setup and over the whole data directory, so a stray write beside the mods
  // folder would show as well.
  const auto before = filesUnder(data.path());

  auto found = plan();
  ASSERT_TRUE(found) << found.error().text;
  EXPECT_EQ(found->Message, "업데이트 2개를 찾았어요.");
  EXPECT_EQ(offered(*found),
            (std::vector<std::string>{lithiumFile + " 0.1.0 → 0.2.0", "sodium.jar 0.5.0 → 0.6.0"}));
  EXPECT_FALSE(found->Updates[0].Managed);
  EXPECT_TRUE(found->Updates[1].Managed);
  EXPECT_EQ(found->Updates[0].VersionID, versionID(lithiumProject, "0.2.0"));
  EXPECT_EQ(found->Updates[0].ProjectID, lithiumProject);

  // One question, with every file's digest, the profile's game version and loader.
  auto asked = fake.received();
  // Three files are installed, yet a single request is expected. This is an ASSERT because the
  // lines below index the first request.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].method, "POST");
  EXPECT_EQ(asked[0].target, modrinthFake::updateLookupPath);
  auto body = parseJSON(asked[0].body);
  ASSERT_TRUE(body);
  EXPECT_EQ((*body)["algorithm"], "sha512");
  EXPECT_EQ((*body)["loaders"], jsonValue::array({"fabric"}));
  EXPECT_EQ((*body)["game_versions"], jsonValue::array({"1.20.1"}));
  std::vector<std::string> hashes;
  // The player's own JAR is among these: its digest has to be sent too, since it is the answer
  // that tells which files Modrinth knows.
  for (const auto& [name, bytes] : installed) hashes.push_back(digestHex(digestAlgorithm::sha512, bytes));
  auto sent = (*body)["hashes"].get<std::vector<std::string>>();
  // The order of the digests in the request is left open, so both sides are sorted before they are
  // compared.
  std::sort(sent.begin(), sent.end());
  std::sort(hashes.begin(), hashes.end());
  EXPECT_EQ(sent, hashes);
  EXPECT_EQ(filesUnder(data.path()), before);
}

TEST(ModUpdatesAnswers, WhatTheFolderHoldsDecidesTheMessageAndEmptyAsksNothing) {
  struct messageCase {
    std::string name;
    std::vector<std::string> installed;  // Sodium versions published and installed, oldest first
    std::vector<std::string> later;      // published after
    std::string message;
    std::size_t requests;
  };
  // The first case has a version on Modrinth but no file in the folder, and must answer without a
  // request. The other two cost one request each, whether or not it turns up anything newer.
  const std::vector<messageCase> cases{
      {"nothing installed", {}, {"0.6.0"}, "업데이트할 모드가 없어요.", 0},
      {"the newest installed", {"0.6.0"}, {}, "모든 모드가 최신 버전이에요.", 1},
      {"one behind", {"0.5.0"}, {"0.6.0"}, "업데이트 1개를 찾았어요.", 1},
  };
  for (const auto& testCase : cases) {
    updateScene scene;
    // Publishing comes first because it returns the bytes to install. The file name stays the
    // same, so with several numbers the last would be the one left in the folder.
    for (const auto& number : testCase.installed)
      scene.put("sodium.jar", scene.publish(sodiumProject, "sodium", number));
    for (const auto& number : testCase.later) scene.publish(sodiumProject, "sodium", number);
    auto found = scene.plan();
    ASSERT_TRUE(found) << testCase.name << ": " << found.error().text;
    EXPECT_EQ(found->Message, testCase.message) << testCase.name;
    EXPECT_EQ(scene.fake.received().size(), testCase.requests) << testCase.name;
  }
}

TEST(ModUpdatesAnswers, PreReleasesOnlyWhereAllowedAndHeldModsNeverOffered) {
  // The requests column follows from the newest version published. One request is enough when its
  // type is allowed or the mod is held; a second is expected when it is not. With 1.1.0 as a
  // release and 1.2.0b as a beta, betas not allowed, the first answer is the beta and a further
  // request finds 1.1.0.
  struct channelCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> published;  // after the installed 1.0.0: number, type
    bool beta = false;
    bool held = false;
    std::string offered;  // the version offered; empty: none
    std::size_t requests;
    // The default lets the rows leave the project out; the last one sets it to get a managed mod.
    std::string project = lithiumProject;  // Sodium's file is a managed mod
  };
  const std::vector<channelCase> cases{
      {"a newer release", {{"1.1.0", "release"}}, false, false, "1.1.0", 1},
      {"a beta after a newer release", {{"1.1.0", "release"}, {"1.2.0b", "beta"}}, false, false, "1.1.0", 2},
      {"a beta allowed", {{"1.1.0", "release"}, {"1.2.0b", "beta"}}, true, false, "1.2.0b", 1},
      {"only a beta, not allowed", {{"1.2.0b", "beta"}}, false, false, "", 2},
      {"an alpha is never a beta", {{"1.1.0", "release"}, {"1.3.0a", "alpha"}}, true, false, "1.1.0", 2},
      {"held", {{"1.1.0", "release"}}, false, true, "", 1},
      {"held with betas allowed", {{"1.2.0b", "beta"}}, true, true, "", 1},
      {"a managed mod takes releases only",
       {{"1.1.0", "release"}, {"1.2.0b", "beta"}},
       true,
       false,
       "1.1.0",
       2,
       sodiumProject},
  };
  for (const auto& testCase : cases) {
    updateScene scene;
    // The mod id has to follow the project, because the installed JAR and the published versions
    // must be the same mod for an update to be found.
    const std::string mod = testCase.project == sodiumProject ? "sodium" : "lithium";
    const std::string file = mod + ".jar";
    scene.put(file, scene.publish(testCase.project, mod, "1.0.0"));
    for (const auto& [number, type] : testCase.published) scene.publish(testCase.project, mod, number, type);
    // The row exists once the file is in the folder, and setModBeta and setModHeld take it as
    // their argument, so listing comes after put and before either setting.
    const modStatus row = scene.rowOf(file);
    ASSERT_EQ(row.Managed, testCase.project == sodiumProject) << testCase.name;
    // For the managed mod the setting is accepted too; the case then shows that it does not change
    // what is offered.
    if (testCase.beta) {
      ASSERT_TRUE(setModBeta(scene.paths, scene.plain.ID, row, true));
    }
    // Holding and allowing betas are separate settings, so a case may have both. A held mod is
    // then still named in Held and left out of Updates.
    if (testCase.held) {
      ASSERT_TRUE(setModHeld(scene.paths, scene.plain.ID, row, true));
    }

    auto found = scene.plan();
    ASSERT_TRUE(found) << testCase.name << ": " << found.error().text;
    if (testCase.offered.empty()) {
      EXPECT_TRUE(found->Updates.empty()) << testCase.name;
    } else {
      ASSERT_EQ(found->Updates.size(), 1u) << testCase.name;
      EXPECT_EQ(found->Updates[0].To, testCase.offered) << testCase.name;
    }
    EXPECT_EQ(found->Held, testCase.held ? std::vector<std::string>{file} : std::vector<std::string>{})
        << testCase.name;
    // Counted before the apply below, which would add requests of its own: applying looks the
    // updates up again.
    EXPECT_EQ(scene.fake.received().size(), testCase.requests) << testCase.name;

    // "Update all" leaves a held mod alone as well.
    if (testCase.held) {
      const auto before = filesUnder(scene.data.path());
      auto applied = scene.apply(found->ID);
      ASSERT_TRUE(applied) << testCase.name << ": " << applied.error().text;
      // A plan without updates still has an ID that can be applied. That succeeds with the
      // up-to-date message instead of being refused.
      EXPECT_EQ(*applied, "모든 모드가 최신 버전이에요.") << testCase.name;
      EXPECT_EQ(filesUnder(scene.data.path()), before) << testCase.name;
    }
  }
}

TEST_F(ModUpdates, UpdateAllWritesOnlyTheConfirmedPlanAndEachModAndTheBatchRollBack) {
  auto installed = standardFolder();
  std::string newLithium = publish(lithiumProject, "lithium", "0.2.0");
  std::string newSodium = publish(sodiumProject, "sodium", "0.6.0");
  // Both the refusals and the plan itself are held against this snapshot, so it is taken before
  // planning.
  const auto before = filesUnder(data.path());

  auto found = plan();
  ASSERT_TRUE(found) << found.error().text;
  ASSERT_EQ(found->Updates.size(), 2u);

  // A confirmation must name the plan as it stands.
  for (const std::string& stale : {std::string(), std::string("0123456789abcdef")}) {
    auto refused = apply(stale);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "업데이트할 내용이 바뀌었어요. 업데이트를 다시 확인해 주세요.");
  }
  EXPECT_EQ(filesUnder(data.path()), before);
  EXPECT_EQ(modrinth.cdnCalls(), 0);

  auto applied = apply(found->ID);
  ASSERT_TRUE(applied) << applied.error().text;
  EXPECT_EQ(*applied, "모드 2개를 업데이트했어요.");
  EXPECT_EQ(read(lithiumFile), newLithium);
  EXPECT_EQ(read("sodium.jar"), newSodium);
  // The file Modrinth does not know is neither replaced nor removed by the batch.
  EXPECT_EQ(read("my-own.jar"), installed["my-own.jar"]);
  // Two places hold the previous files: updateBackups by file name for the mod from discovery,
  // backupMod by mod id for the managed one. The view below follows that split, listing Lithium's
  // file under rollback while Sodium's row carries its own flag.
  EXPECT_EQ(readFile(paths.updateBackups(plain.ID) / pathFromUTF8(lithiumFile)).value_or(""),
            installed[lithiumFile]);
  EXPECT_EQ(readFile(paths.backupMod(plain.ID, "sodium")).value_or(""), installed["sodium.jar"]);
  auto view = modUpdatesView(paths, plain, *listMods(paths, plain));
  EXPECT_EQ(view["rollback"], jsonValue::array({lithiumFile}));
  EXPECT_EQ(view["batch"], true);
  EXPECT_TRUE(rowOf("sodium.jar").Rollback);

  // Everything is current now, so the plan it confirmed no longer stands.
  EXPECT_FALSE(apply(found->ID));

  // One mod back, one step only.
  auto one = rollbackModUpdate(paths, lithiumFile, plain);
  ASSERT_TRUE(one) << one.error().text;
  EXPECT_EQ(*one, "lithium mod 이전 버전으로 되돌렸어요.");
  EXPECT_EQ(read(lithiumFile), installed[lithiumFile]);
  // The first rollback used the backup up, so a second has nothing to restore and is an error, not
  // a repeat of the success.
  EXPECT_EQ(rollbackModUpdate(paths, lithiumFile, plain).error().text, "복구할 이전 버전이 없어요.");

  // The batch back: the rest of it, the mod restored already left as it is.
  auto all = rollbackModUpdates(paths, plain);
  ASSERT_TRUE(all) << all.error().text;
  // The batch changed two mods, but Lithium went back on its own a moment ago, so the count is
  // one: Sodium.
  EXPECT_EQ(*all, "모드 1개를 업데이트 전 버전으로 되돌렸어요.");
  // Compares the complete mods folder with what was installed at the start, so a leftover backup
  // or temporary file in it would fail here.
  EXPECT_EQ(filesUnder(paths.modsDir(plain.ID)), installed);
  EXPECT_EQ(rollbackModUpdates(paths, plain).error().text, "되돌릴 업데이트가 없어요.");
  EXPECT_EQ(modUpdatesView(paths, plain, *listMods(paths, plain))["batch"], false);
}

TEST_F(ModUpdates, ABatchRollsBackWholeAndTakesOutTheModsItAdded) {
  auto installed = standardFolder();
  publish(libraryProject, "library", "1.0.0");
  // The dependency gives a project and leaves the version empty, meaning that any fitting version
  // will do. The library is published but not installed, so the plan has to add it.
  std::string newLithium =
      publish(lithiumProject, "lithium", "0.2.0", "release", {{libraryProject, "", "required"}});
  publish(sodiumProject, "sodium", "0.6.0");
  // A switched-off mod is updated under its own name.
  fs::rename(modsFile(lithiumFile), modsFile(lithiumFile + ".disabled"));
  // Mirrors the rename in the expected map. The new key is filled from the old one, so the erase
  // has to come second.
  installed[lithiumFile + ".disabled"] = installed[lithiumFile];
  installed.erase(lithiumFile);

  auto found = plan();
  ASSERT_TRUE(found) << found.error().text;
  ASSERT_EQ(found->Adds.size(), 1u);
  EXPECT_EQ(found->Adds[0].ProjectID, libraryProject);
  // An added mod names the mod that needs it by the name shown for it, not by its file name or
  // project id.
  EXPECT_EQ(found->Adds[0].For, "lithium mod");
  auto applied = apply(found->ID);
  ASSERT_TRUE(applied) << applied.error().text;
  // Updated and added mods are counted apart: Lithium and Sodium make two, the library one.
  EXPECT_EQ(*applied, "모드 2개를 업데이트했어요. 필요한 모드 1개를 함께 설치했어요.");
  EXPECT_TRUE(fs::exists(modsFile("modrinth-" + libraryProject + ".jar")));
  // The new bytes land under the .disabled name, so updating a mod does not switch it on.
  EXPECT_EQ(read(lithiumFile + ".disabled"), newLithium);

  auto all = rollbackModUpdates(paths, plain);
  ASSERT_TRUE(all) << all.error().text;
  EXPECT_EQ(*all, "모드 2개를 업데이트 전 버전으로 되돌렸어요. 함께 설치한 모드 1개를 뺐어요.");
  // The expected map has no library file, so this also shows that the added mod was taken out and
  // that Lithium came back under its disabled name.
  EXPECT_EQ(filesUnder(paths.modsDir(plain.ID)), installed);
}

TEST(ModUpdatesAnswers, AnUpdateThatWouldBreakAnInstalledModIsLeftOut) {
  struct breakCase {
    std::string name;
    std::vector<versionDependency> dependencies;  // of Iris's new version
    std::string reason;                           // empty: Iris is updated
  };
  // Sodium 0.9.0 is never published: its id is neither the installed 0.5.0 nor the planned 0.6.0,
  // so Iris stays behind. In the next case 0.6.0 is not installed either, but the same plan brings
  // it, which is enough. Dependencies are thus judged against the folder as it will be after the
  // update.
  const std::vector<breakCase> cases{
      {"incompatible with an installed mod",
       {{lithiumProject, "", "incompatible"}},
       "iris mod의 새 버전은 lithium mod와 함께 쓸 수 없어요."},
      {"needs another version of an installed mod",
       {{sodiumProject, updateScene::versionID(sodiumProject, "0.9.0"), "required"}},
       "iris mod의 새 버전에는 sodium mod의 다른 버전이 필요해요."},
      {"needs the version the plan brings",
       {{sodiumProject, updateScene::versionID(sodiumProject, "0.6.0"), "required"}},
       ""},
      {"incompatible with a mod not installed", {{libraryProject, "", "incompatible"}}, ""},
  };
  for (const auto& testCase : cases) {
    updateScene scene;
    // Three mods are installed and two have something newer. Lithium has none, so it never appears
    // among the updates and serves as the mod that Iris clashes with.
    scene.put("lithium.jar", scene.publish(lithiumProject, "lithium", "0.1.0"));
    scene.put("sodium.jar", scene.publish(sodiumProject, "sodium", "0.5.0"));
    scene.put("iris.jar", scene.publish(irisProject, "iris", "1.0.0"));
    scene.publish(sodiumProject, "sodium", "0.6.0");
    scene.publish(irisProject, "iris", "1.1.0", "release", testCase.dependencies);

    auto found = scene.plan();
    ASSERT_TRUE(found) << testCase.name << ": " << found.error().text;
    std::vector<std::string> files;
    for (const auto& u : found->Updates) files.push_back(u.File);
    if (testCase.reason.empty()) {
      EXPECT_EQ(files, (std::vector<std::string>{"iris.jar", "sodium.jar"})) << testCase.name;
      EXPECT_TRUE(found->Breaks.empty()) << testCase.name;
    } else {
      // A break removes its own mod from the plan and nothing else; Sodium's update is still
      // offered.
      EXPECT_EQ(files, std::vector<std::string>{"sodium.jar"}) << testCase.name;
      ASSERT_EQ(found->Breaks.size(), 1u) << testCase.name;
      EXPECT_EQ(found->Breaks[0].File, "iris.jar") << testCase.name;
      EXPECT_EQ(found->Breaks[0].Reason, testCase.reason) << testCase.name;
    }
  }
}

TEST(ModUpdatesAnswers, AWrongDigestOrAModrinthFailureLeavesEveryFileAsItWas) {
  struct failureCase {
    std::string name;
    std::function<void(updateScene&)> spoil;  // after the plan was made
    std::string error;                        // the start of the error
  };
  const std::vector<failureCase> cases{
      {"the lookup fails",
       [](updateScene& s) {
         // Replaces the answer to the lookup after the plan was made, so planning succeeded and
         // the apply is the one that meets the failure.
         s.fake.serve(api, modrinthFake::updateLookupPath, fakeResponse{500, "", {}}, "POST");
       },
       "Modrinth에서 업데이트를 확인하지 못해 모든 파일을 그대로 두었어요: api.modrinth.com 응답 오류 (HTTP "
       "500)"},
      {"the lookup's answer is not JSON",
       [](updateScene& s) {
         // A status of 200 with a body that does not parse must end like a failed lookup. The
         // expected text stops after the colon, since the parser's own words follow.
         s.fake.serve(api, modrinthFake::updateLookupPath, fakeResponse{200, "<html>", {}}, "POST");
       },
       "Modrinth에서 업데이트를 확인하지 못해 모든 파일을 그대로 두었어요: "},
      {"a new file cannot be had",
       [](updateScene& s) {
         s.fake.serve(cdn, s.cdnPathOf(lithiumProject, "lithium", "0.2.0"), fakeResponse{500, "", {}});
       },
       "lithium mod의 새 버전을 받지 못해 모든 파일을 그대로 두었어요: cdn.modrinth.com 응답 오류 (HTTP "
       "500)"},
      {"a new file is not what Modrinth lists",
       [](updateScene& s) {
         // A well-formed JAR of the same mod, but of 0.2.1, is served at the address of 0.2.0.
         // Nothing except the digest gives it away.
         s.fake.serve(cdn, s.cdnPathOf(lithiumProject, "lithium", "0.2.0"),
                      fabricJar("lithium", "lithium mod", "0.2.1"));
       },
       "lithium mod의 새 파일 SHA-512가 일치하지 않아 모든 파일을 그대로 두었어요."},
      {"a required mod cannot be installed",
       [](updateScene& s) {
         // Lithium's own file is fine here; the library it requires is what fails, and even
         // Sodium, which does not need it, must stay as it was.
         s.fake.serve(cdn, s.cdnPathOf(libraryProject, "library", "1.0.0"), fakeResponse{500, "", {}});
       },
       "필요한 모드를 설치하지 못해 모든 파일을 그대로 두었어요: "},
  };
  for (const auto& testCase : cases) {
    // Each case replaces answers of its fake for good, so each one needs a scene of its own.
    updateScene scene;
    scene.standardFolder();
    scene.publish(libraryProject, "library", "1.0.0");
    scene.publish(lithiumProject, "lithium", "0.2.0", "release", {{libraryProject, "", "required"}});
    scene.publish(sodiumProject, "sodium", "0.6.0");
    auto found = scene.plan();
    ASSERT_TRUE(found) << testCase.name << ": " << found.error().text;
    const auto before = filesUnder(scene.data.path());
    testCase.spoil(scene);
    auto applied = scene.apply(found->ID);
    ASSERT_FALSE(applied) << testCase.name;
    EXPECT_TRUE(applied.error().text.starts_with(testCase.error))
        << testCase.name << ": " << applied.error().text;
    // The whole data directory is compared, so backups begun for a batch that failed would show
    // too.
    EXPECT_EQ(filesUnder(scene.data.path()), before) << testCase.name;
  }

  // The check says so too, with Modrinth's own words after its sentence.
  updateScene scene;
  scene.standardFolder();
  // Here no plan exists yet: the lookup fails while planning. The sentence therefore differs from
  // the one an apply gives, with no word about files left as they were.
  scene.fake.serve(api, modrinthFake::updateLookupPath, fakeResponse{503, "", {}}, "POST");
  auto found = scene.plan();
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().text,
            "Modrinth에서 업데이트를 확인하지 못했어요: api.modrinth.com 응답 오류 (HTTP 503)");
}

TEST_F(ModUpdates, TheChangelogIsAskedOnlyWhenOpened) {
  fake.serve(
      api, "/v2/version/AbCd1234",
      jsonValue{{"id", "AbCd1234"}, {"changelog", "- 더 빨라졌어요"}, {"version_number", "0.2.0"}}.dump());
  auto text = versionChangelog(client, "AbCd1234");
  ASSERT_TRUE(text) << text.error().text;
  EXPECT_EQ(*text, "- 더 빨라졌어요");
  // A path, seven characters, nine characters and nothing at all. The count after the loop stays
  // at the one request made above, so these are refused before an address is built from them.
  for (const std::string bad : {"../x", "AbCd123", "AbCd12345", ""}) {
    auto refused = versionChangelog(client, bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().text, "Modrinth 버전 ID가 올바르지 않아요.") << bad;
  }
  EXPECT_EQ(fake.received().size(), 1u);
}

}  // namespace modUpdatesTest
}  // namespace kestro
