/*
 * Runs the code that registers a profile in the official Minecraft launcher's JSON files, with a
 * temporary folder as disk and a fake HTTPS service in place of the Fabric servers. The fixture
 * builds the host that prepare() works through and counts how often the launcher's running state
 * is asked for. Tests write launcher files byte for byte, call prepare(), then compare the files,
 * backups, request counts and error texts left behind. The later tests go below prepare() to
 * officialDocuments(), officialVersion(), installFabric() and resolves(), which read the files,
 * look up the registered version, fetch the Fabric version file and match a version id to a
 * profile.
 */
#include "play/official_profiles.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "base/files.h"
#include "base/utf8_path.h"
#include "fakes/fake_game.h"
#include "fakes/https_fake.h"
#include "play/launch_arguments.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// A file that does not parse gives a default value instead of an error, so it shows up as a failed
// comparison in the test that reads it.
jsonValue officialJSON(const fs::path& file) { return parseJSON(fileContent(file)).value_or(jsonValue()); }

// The same value with every object's keys in sorted order, for comparisons that leave order out.
nlohmann::json unordered(const jsonValue& value) { return nlohmann::json::parse(value.dump()); }

// State lives in the fixture and not in the host, so a test can call host() afresh for each
// prepare() and still have one running count and one set of launcher answers.
class OfficialProfiles : public ::testing::Test {
 protected:
  // The returned document is kept because the version file on disk is later compared with its
  // dump, which ties the installed file to what the fake service handed out.
  OfficialProfiles() { layer = game.serveFabric("1.20.1", false); }

  officialHost host() {
    return officialHost{*client, paths, linuxPlatform(),
                        officialLauncherProgram{.running = [this]() -> result<bool> {
                                                  // Counted before either answer is chosen, so a check
                                                  // that ends in an error counts as well. The error is
                                                  // looked at first and wins over runningNow, and both
                                                  // are read through this at call time, so a test may
                                                  // change them between calls.
                                                  ++runningChecks;
                                                  if (!runningError.empty()) return fail(runningError);
                                                  return runningNow;
                                                },
                                                .open = [] { return ok; }}};
  }

  fs::path store() const { return paths.minecraft / "launcher_profiles_microsoft_store.json"; }
  fs::path classic() const { return paths.minecraft / "launcher_profiles.json"; }
  fs::path backupOf(const fs::path& file) const { return paths.launcherBackups() / file.filename(); }
  fs::path versionFile(const std::string& id) const {
    return paths.minecraft / "versions" / id / (id + ".json");
  }
  // The loader version is fixed at 0.16.10, the one in fabricID, so fetches of another loader's
  // profile are not counted here.
  int layerFetches(const std::string& game = "1.20.1") const {
    return fake.calls("meta.fabricmc.net", "/v2/versions/loader/" + game + "/0.16.10/profile/json");
  }

  // Members are built in the order they are declared: game and client take from fake, and paths
  // takes from data, so those two have to stay above them.
  testFolder data;
  httpsFake fake;
  fakeGame game{fake};
  jsonValue layer;
  std::unique_ptr<httpClient> client = std::make_unique<httpClient>(fake.settings());
  // Both folders have a space in their names and the first has Korean letters, so paths in entries
  // and messages go through UTF-8 conversion. The fixture creates neither, which lets tests prove
  // a refusal by their absence.
  dataPaths paths{data.path() / "데이터 폴더", data.path() / "official game"};
  int runningChecks = 0;
  bool runningNow = false;
  std::string runningError;

  const profile fabric{"custom-1", "야생", "1.20.1", "fabric", 4};
  const std::string fabricID = "fabric-loader-0.16.10-1.20.1";
};

// The classic file as the official launcher leaves it: its own profiles and settings, and an
// entry of ours that it has touched since.
constexpr std::string_view classicBytes = R"({
  "settings": {"locale": "ko-kr", "zoom": 1, "analytics": false},
  "profiles": {
    "d1a5": {"name": "Mine", "type": "latest-release", "lastVersionId": "latest-release"},
    "kestro-launcher-custom-1": {"created": "2020-01-02T03:04:05.000Z", "lastUsed": "2024-05-06T07:08:09.000Z",
                                 "name": "old", "gameDir": "elsewhere", "lastVersionId": "1.19"}
  },
  "clientToken": "0f0e",
  "version": 3
}
)";
// A null where the profiles object belongs must not stop a registration: the entry is added and
// selectedUser stays.
constexpr std::string_view storeBytes = R"({"profiles": null, "selectedUser": {"account": "a1"}})";

// Goes through a first registration into two files, a repeat that has nothing to do, and a repair
// after the version file is lost. Each stage starts from the state the one before left, so the
// counts add up across them.
TEST_F(OfficialProfiles, RegistersIntoBothFilesKeepingEverythingTheOfficialLauncherStored) {
  writeBytes(classic(), classicBytes);
  writeBytes(store(), storeBytes);

  auto prepared = prepare(host(), fabric);
  ASSERT_TRUE(prepared) << prepared.error().text;
  EXPECT_EQ(runningChecks, 2);  // before anything changes and right before the files are written
  EXPECT_EQ(fileContent(versionFile(fabricID)), layer.dump());
  EXPECT_TRUE(fs::is_directory(paths.gameDir(fabric.ID)));

  // Name, folder, version and arguments replace what the old entry held ("old", "elsewhere",
  // "1.19"), while Created is the old entry's own time and not the time of this run.
  const installation expected{.Name = "Ulvo · 야생",
                              .Type = "custom",
                              .Icon = "Grass",
                              .Dir = utf8Path(paths.gameDir(fabric.ID)),
                              .Version = fabricID,
                              .Args = officialArguments(paths, linuxPlatform(), fabric),
                              .Created = "2020-01-02T03:04:05.000Z"};
  jsonValue classicEntry = toJSON(expected);
  // lastUsed is not a field of the installation, so it is added by hand here: a key the rewrite
  // does not know has to survive in the entry.
  classicEntry["lastUsed"] = "2024-05-06T07:08:09.000Z";
  const jsonValue written = officialJSON(classic());
  EXPECT_EQ(unordered(written["profiles"]["kestro-launcher-custom-1"]), unordered(classicEntry));
  EXPECT_EQ(written["profiles"]["d1a5"], parseJSON(classicBytes).value()["profiles"]["d1a5"]);
  EXPECT_EQ(written["clientToken"], "0f0e");
  EXPECT_EQ(written["version"], 3);
  // Rebuilt levels come out sorted; a kept value keeps its own order.
  const std::string text = fileContent(classic());
  // The input had settings, profiles, clientToken; sorted, clientToken comes first and settings
  // last. Inside settings sorting would put analytics first, yet locale still leads, because that
  // object is carried over whole and only indented anew.
  EXPECT_LT(text.find("\"clientToken\""), text.find("\"profiles\""));
  EXPECT_LT(text.find("\"profiles\""), text.find("\"settings\""));
  EXPECT_LT(text.find("\"created\""), text.find("\"lastUsed\""));
  EXPECT_NE(text.find("\"locale\": \"ko-kr\",\n    \"zoom\": 1,\n    \"analytics\": false"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("}\n"));

  // A new entry gets the time of its registration, in UTC to the second.
  const jsonValue storeWritten = officialJSON(store());
  EXPECT_EQ(storeWritten["selectedUser"], (jsonValue{{"account", "a1"}}));
  const std::string created = storeWritten["profiles"]["kestro-launcher-custom-1"].value("created", "");
  EXPECT_TRUE(RE2::FullMatch(created, R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")) << created;
  auto when = parseRFC3339(created);
  ASSERT_TRUE(when);
  // Two minutes leave room for a slow run and still catch a time written in a local zone, which
  // would be off by far more in most zones.
  EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - *when), std::chrono::minutes(2));

  EXPECT_EQ(fileContent(backupOf(classic())), classicBytes);
  EXPECT_EQ(fileContent(backupOf(store())), storeBytes);
  auto documents = officialDocuments(paths.minecraft);
  ASSERT_TRUE(documents) << documents.error().text;
  EXPECT_EQ(officialVersion(*documents, paths, fabric), fabricID);

  // Nothing changed: no file is written and the official launcher is not even asked about.
  const auto classicNow = fileContent(classic());
  // The write time is compared as well as the content, since a rewrite with identical bytes would
  // pass a comparison of content alone.
  const auto classicTime = fs::last_write_time(classic());
  ASSERT_TRUE(prepare(host(), fabric));
  EXPECT_EQ(runningChecks, 2);
  EXPECT_EQ(fileContent(classic()), classicNow);
  EXPECT_EQ(fs::last_write_time(classic()), classicTime);
  EXPECT_EQ(layerFetches(), 1);

  // A deleted version file makes the entries stale: the file comes back and they are rewritten,
  // while the backups keep the files' first state.
  fs::remove(versionFile(fabricID));
  // The entries still name the version here; it is the missing file alone that makes the lookup
  // come back empty.
  EXPECT_EQ(officialVersion(officialDocuments(paths.minecraft).value(), paths, fabric), std::nullopt);
  // The file now differs from its first state, so a second backup taken over the first would show:
  // the backup must still equal classicBytes. The two new running checks bring the count from 2 to
  // 4.
  writeBytes(classic(), R"({"profiles": {"kestro-launcher-custom-1": {"lastVersionId": "x"}}})");
  ASSERT_TRUE(prepare(host(), fabric));
  EXPECT_EQ(layerFetches(), 2);
  EXPECT_EQ(runningChecks, 4);
  EXPECT_EQ(officialJSON(classic())["profiles"]["kestro-launcher-custom-1"]["lastVersionId"], fabricID);
  EXPECT_EQ(fileContent(backupOf(classic())), classicBytes);
}

// The text with every white space outside strings taken out: what a value keeps of itself when
// only its layout may change.
std::string withoutLayout(std::string_view text) {
  std::string out;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A backslash carries the next character along, so an escaped quote does not end the string.
    // In {"a\" b": 1} the space before b stays, and the one before 1 goes.
    if (inString && c == '\\' && i + 1 < text.size()) {
      out += c;
      out += text[++i];
      continue;
    }
    // The flag flips before the character is judged; a closing quote is then already outside the
    // string, but it is kept because it is not white space.
    if (c == '"') inString = !inString;
    if (inString || (c != ' ' && c != '\n' && c != '\r' && c != '\t')) out += c;
  }
  return out;
}

// Plants the same odd values at three depths of the file and, after a registration, looks for each
// one's exact text. Comparing parsed values would not do, as 1.50 and 1.5 are equal once read.
TEST_F(OfficialProfiles, EveryValueThatIsNotRebuiltKeepsItsOwnText) {
  struct keptCase {
    std::string name;
    std::string text;  // as the official launcher wrote it, without white space outside strings
  };
  // Reading these into ordinary numbers and strings and writing them out again would change them:
  // 1.50 would lose its zero and the long integer its last digits. The first literal is split in
  // two because a b right after \xfe would be read as another hex digit.
  const std::vector<keptCase> cases{
      {"invalid UTF-8",
       "\"a\xff\xfe"
       "b\xc3\""},
      {"beyond 64 bits", "123456789012345678901234567890"},
      {"an exponent", "1e2"},
      {"negative zero", "-0"},
      {"a trailing zero", "1.50"},
      {"escapes", "\"\\u00e9\\/\\ud83d\\ude00<&>\""},
      {"nested",
       "{\"n\":123456789012345678901234567890,\"list\":[1e2,-0,\"\\u00e9\",{\"bad\":\"\xff\"}],\"e\":{}}"},
      {"an array", "[1.50,[],{\"z\":-0,\"a\":\"\\u0041\"}]"},
  };
  // Each value at every level that is kept: the top level, another profile and our own entry.
  std::string members;
  // Each member begins with its own comma, so the text can only be put after an existing member;
  // that is why every object below starts with settings or name. The line break and double space
  // are layout the rewrite may drop.
  for (std::size_t i = 0; i < cases.size(); ++i)
    members += ",\n \"kept-" + std::to_string(i) + "\":  " + cases[i].text;
  const std::string original = "{\"settings\": {\"zoom\": 1}" + members +
                               ",\n \"profiles\": {\"d1a5\": {\"name\": \"Mine\"" + members +
                               "},\n \"kestro-launcher-custom-1\": {\"name\": \"old\"" + members + "}}}";
  writeBytes(classic(), original);

  ASSERT_TRUE(prepare(host(), fabric));
  const std::string written = withoutLayout(fileContent(classic()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string member = "\"kept-" + std::to_string(i) + "\":" + cases[i].text;
    std::size_t count = 0;
    // Searching again from one character past each hit counts every place the member occurs. Three
    // are expected: top level, the d1a5 profile and our own entry.
    for (auto at = written.find(member); at != std::string::npos; at = written.find(member, at + 1)) ++count;
    EXPECT_EQ(count, 3u) << fileContent(classic());
  }
  // A plain value is written with its own bytes right after its key.
  EXPECT_TRUE(fileContent(classic()).contains("\n  \"kept-1\": 123456789012345678901234567890,\n"));
  const jsonValue document = officialJSON(classic());
  EXPECT_EQ(document["profiles"]["kestro-launcher-custom-1"]["lastVersionId"], fabricID);
  EXPECT_EQ(document["profiles"]["d1a5"]["name"], "Mine");
  EXPECT_EQ(fileContent(backupOf(classic())), original);
}

// Reading the old entry as one typed record would fail on the numeric icon or the array gameDir
// and lose the creation time with it. Each key has to be judged alone: the two wrong ones are
// replaced, created is kept.
TEST_F(OfficialProfiles, AnEntryKeepsItsCreatedWhenAnotherOfItsKeysHasTheWrongType) {
  writeBytes(classic(),
             R"({"profiles": {"kestro-launcher-custom-1": {"created": "2020-01-02T03:04:05.000Z", "icon": 7,
                 "gameDir": ["elsewhere"]}}})");
  ASSERT_TRUE(prepare(host(), fabric));
  const jsonValue entry = officialJSON(classic())["profiles"]["kestro-launcher-custom-1"];
  EXPECT_EQ(entry["created"], "2020-01-02T03:04:05.000Z");
  EXPECT_EQ(entry["icon"], "Grass");
  EXPECT_EQ(entry["gameDir"], utf8Path(paths.gameDir(fabric.ID)));
}

// Takes away one obstacle after another until the registration goes through. After each refusal
// the launcher file must be unchanged, and while the launcher runs not even our own data folder
// may appear, so that check comes before backups and game folders.
TEST_F(OfficialProfiles, WithoutOfficialFilesOrWhileItRunsNothingIsWritten) {
  auto none = prepare(host(), fabric);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text,
            "공식 Minecraft Launcher를 설치한 뒤 한 번 열고 닫아 주세요. Ulvo 설정에서 공식 다운로드를 열 수 "
            "있어요.");
  EXPECT_FALSE(fs::exists(paths.root));
  EXPECT_FALSE(fs::exists(paths.minecraft));
  // With no launcher file to write to, prepare() gives up before it asks whether the launcher is
  // running.
  EXPECT_EQ(runningChecks, 0);

  // Only the classic file: only it changes.
  writeBytes(classic(), storeBytes);
  runningNow = true;
  auto running = prepare(host(), fabric);
  ASSERT_FALSE(running);
  EXPECT_EQ(running.error().text, "공식 Minecraft Launcher 창을 종료한 뒤 설치를 다시 눌러 주세요.");
  EXPECT_EQ(fileContent(classic()), storeBytes);
  EXPECT_FALSE(fs::exists(paths.root));

  // Cleared so that the failed check is the only reason left to refuse: an unknown state has to
  // stop the registration just as a running launcher does, with the check's own text passed on.
  runningNow = false;
  runningError = "공식 Minecraft Launcher의 실행 상태를 확인할 수 없습니다.";
  auto unknown = prepare(host(), fabric);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text, runningError);
  EXPECT_EQ(fileContent(classic()), storeBytes);

  runningError.clear();
  ASSERT_TRUE(prepare(host(), fabric));
  // A launcher file that was absent is not created; registration touches only those already there.
  EXPECT_FALSE(fs::exists(store()));
  EXPECT_EQ(fileContent(backupOf(classic())), storeBytes);

  // Forge is refused before anything is read.
  const int checks = runningChecks;
  auto forge = prepare(host(), profile{"quick-forge-1.20.1", "1.20.1", "1.20.1", "forge", 4});
  ASSERT_FALSE(forge);
  EXPECT_EQ(forge.error().text, "Forge는 Ulvo 클라이언트의 플레이 버튼으로 실행해 주세요.");
  EXPECT_EQ(runningChecks, checks);
}

// Both profiles get the same hand edit. For the one with client features the edited arguments
// count as out of date and are written again; for the other they count as the player's own choice
// and stay.
TEST_F(OfficialProfiles, HandEditedArgumentsAreRewrittenOnlyForProfilesWithClientFeatures) {
  writeBytes(classic(), "{}");
  const profile hud{"vanilla", "바닐라", "1.21.11", "vanilla", 3};
  // These two lines hold up the whole test: if either profile's features changed, the comparisons
  // below would no longer show a difference between the two kinds.
  ASSERT_FALSE(hud.clientFeatures().empty());
  ASSERT_TRUE(fabric.clientFeatures().empty());
  for (const profile& p : {hud, fabric}) ASSERT_TRUE(prepare(host(), p)) << p.ID;
  EXPECT_EQ(officialJSON(classic())["profiles"]["kestro-launcher-vanilla"]["lastVersionId"], "1.21.11");

  auto edit = [&] {
    jsonValue document = officialJSON(classic());
    for (auto& [key, entry] : document["profiles"].items()) entry["javaArgs"] = "-Xmx16G";
    writeBytes(classic(), document.dump());
  };
  edit();
  const int checks = runningChecks;
  ASSERT_TRUE(prepare(host(), fabric));
  // No new check means the edited entry was taken as up to date. The hud profile then adds 2, the
  // pair of checks that comes with a write.
  EXPECT_EQ(runningChecks, checks);
  ASSERT_TRUE(prepare(host(), hud));
  EXPECT_EQ(runningChecks, checks + 2);
  const jsonValue after = officialJSON(classic());
  EXPECT_EQ(after["profiles"]["kestro-launcher-vanilla"]["javaArgs"],
            officialArguments(paths, linuxPlatform(), hud));
  // The rewrite for the hud profile goes through the same file, and must leave the other profile's
  // edit in it.
  EXPECT_EQ(after["profiles"]["kestro-launcher-custom-1"]["javaArgs"], "-Xmx16G");
}

TEST_F(OfficialProfiles, UnreadableFilesAreErrorsNamingTheFile) {
  struct documentCase {
    std::string_view file;
    std::string bytes;
    std::string expected;  // the whole message, or its beginning when it ends in ": "
  };
  // The messages tell apart how far reading got: an array or a cut-off text fails while it is
  // read, null is read but is no object, and a profiles array is found only when the profiles are
  // looked at.
  const documentCase cases[] = {
      // Nested past what the launcher reads: refused while reading, before any copy of it could
      // recurse that deep.
      {"launcher_profiles.json",
       "{\"settings\": " + std::string(100'000, '[') + std::string(100'000, ']') + "}",
       "공식 런처 설정 launcher_profiles.json 읽기 실패: json: nesting deeper than 512 levels"},
      {"launcher_profiles.json", "[]", "공식 런처 설정 launcher_profiles.json 읽기 실패: "},
      {"launcher_profiles.json", "{\"profiles\": ", "공식 런처 설정 launcher_profiles.json 읽기 실패: "},
      {"launcher_profiles_microsoft_store.json", "null",
       "공식 런처 설정 launcher_profiles_microsoft_store.json에 JSON 객체가 필요합니다."},
      {"launcher_profiles.json", "{\"profiles\": [1]}", "공식 런처의 프로필을 읽을 수 없습니다: "},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty place, or a bad file from the case before could be the one
    // reported.
    fs::remove_all(paths.minecraft);
    writeBytes(paths.minecraft / c.file, c.bytes);
    auto documents = officialDocuments(paths.minecraft);
    // The first case is over 200,000 characters long, so a failure prints only its start.
    ASSERT_FALSE(documents) << c.bytes.substr(0, 80);
    if (c.expected.ends_with(": "))
      EXPECT_TRUE(documents.error().text.starts_with(c.expected)) << documents.error().text;
    else
      EXPECT_EQ(documents.error().text, c.expected);
    auto prepared = prepare(host(), fabric);
    ASSERT_FALSE(prepared);
    // prepare() must pass the reading error on unchanged, and leave the unreadable file as it was
    // instead of replacing it with a fresh one.
    EXPECT_EQ(prepared.error().text, documents.error().text);
    EXPECT_EQ(fileContent(paths.minecraft / c.file), c.bytes);
  }
  EXPECT_FALSE(fs::exists(paths.root));
  EXPECT_EQ(runningChecks, 0);
}

// Opening a named pipe to read normally waits until someone opens it to write, so a plain open
// would hang. Both kinds of file the lookup reads are swapped for a pipe in turn.
TEST_F(OfficialProfiles, APipeWhereAnOfficialFileShouldBeIsAnErrorAndNotAWait) {
  KESTRO_SKIP_WITHOUT_PIPES();
  writeBytes(classic(), classicBytes);
  ASSERT_TRUE(prepare(host(), fabric));
  // Shows that the entry resolves before the swap, so the empty answer later can only come from
  // the pipe.
  ASSERT_EQ(officialVersion(officialDocuments(paths.minecraft).value(), paths, fabric), fabricID);

  // The Fabric version file the entry names: the entry no longer resolves.
  const fs::path version = versionFile(fabricID);
  const std::string versionBytes = fileContent(version);
  fs::remove(version);
  makeTestPipe(version);
  auto documents = officialDocuments(paths.minecraft);
  ASSERT_TRUE(documents) << documents.error().text;
  EXPECT_EQ(readsWithoutBlockingOn(version, [&] { return officialVersion(*documents, paths, fabric); }),
            std::nullopt);
  fs::remove(version);
  writeBytes(version, versionBytes);
  // The documents read earlier are used again, and only the file on disk has changed back: the
  // version file is looked at on each lookup and not remembered.
  EXPECT_EQ(officialVersion(*documents, paths, fabric), fabricID);

  // A profile file: reading it fails, naming it, as any unreadable file does.
  fs::remove(classic());
  makeTestPipe(classic());
  auto unread = readsWithoutBlockingOn(classic(), [&] { return officialDocuments(paths.minecraft); });
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error().text, "공식 런처 설정 launcher_profiles.json 읽기 실패: open " +
                                     utf8Path(classic()) + ": not a regular file");
}

// Takes installFabric() through its two requests, the loader list and then the chosen loader's
// profile, with bad replies at each before good ones.
TEST_F(OfficialProfiles, OnlyTheFirstStableLoaderAndItsCheckedDocumentAreTaken) {
  const std::string list = "/v2/versions/loader/1.20.4";
  auto serveLoaders = [&](jsonValue loaders) { fake.serve("meta.fabricmc.net", list, loaders.dump()); };
  auto loader = [](std::string version, bool stable) {
    return jsonValue{{"loader", {{"version", std::move(version)}, {"stable", stable}}}};
  };
  // Neither entry will do: the first is not stable, and the second is stable but its version has a
  // path step in it, which would end up in the request and the folder name.
  serveLoaders({loader("0.17.0-beta", false), loader("../0.16", true)});
  auto none = installFabric(*client, paths.minecraft, "1.20.4");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text, "이 버전에 맞는 정식 Fabric Loader를 찾지 못했습니다.");

  serveLoaders({loader("0.16.9", true), loader("0.16.8", true)});
  const jsonValue good{{"id", "fabric-loader-0.16.9-1.20.4"},
                       {"inheritsFrom", "1.20.4"},
                       {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"}};
  // One key is wrong at a time and the other two are right, so each of the three checks has to
  // refuse by itself. No versions folder may appear, which means the document is checked before
  // anything is written.
  for (const auto& [key, wrong] : std::vector<std::pair<std::string, std::string>>{
           {"id", "fabric-loader-0.16.8-1.20.4"}, {"inheritsFrom", "1.20.3"}, {"mainClass", "other.Main"}}) {
    jsonValue document = good;
    document[key] = wrong;
    fake.serve("meta.fabricmc.net", list + "/0.16.9/profile/json", document.dump());
    auto refused = installFabric(*client, paths.minecraft, "1.20.4");
    ASSERT_FALSE(refused) << key;
    EXPECT_EQ(refused.error().text, "공식 Fabric 프로필의 메타데이터가 올바르지 않습니다.");
    EXPECT_FALSE(fs::exists(paths.minecraft / "versions")) << key;
  }
  // Keys in any letter case, and the document written as it came.
  const std::string served = R"({"ID": "fabric-loader-0.16.9-1.20.4", "InheritsFrom": "1.20.4",
    "MAINCLASS": "net.fabricmc.loader.impl.launch.knot.KnotClient", "libraries": []})";
  fake.serve("meta.fabricmc.net", list + "/0.16.9/profile/json", served);
  auto installed = installFabric(*client, paths.minecraft, "1.20.4");
  ASSERT_TRUE(installed) << installed.error().text;
  EXPECT_EQ(*installed, "fabric-loader-0.16.9-1.20.4");
  EXPECT_EQ(fileContent(versionFile(*installed)), served);
  // In place: no second fetch.
  ASSERT_TRUE(installFabric(*client, paths.minecraft, "1.20.4"));
  // Three refused documents and the one that was installed make 4; the call just above found the
  // file and added none.
  EXPECT_EQ(fake.calls("meta.fabricmc.net", list + "/0.16.9/profile/json"), 4);

  // Legacy Fabric versions ask Legacy Fabric's service.
  game.serveFabric("1.12.2", true);
  auto legacy = installFabric(*client, paths.minecraft, "1.12.2");
  ASSERT_TRUE(legacy) << legacy.error().text;
  EXPECT_EQ(*legacy, "fabric-loader-0.16.10-1.12.2");
  EXPECT_EQ(fake.calls("meta.legacyfabric.net", "/v2/versions/loader/1.12.2/0.16.10/profile/json"), 1);
}

// Checks the match between a version id, a profile and the version file, changing one of them at a
// time.
TEST_F(OfficialProfiles, AVersionResolvesOnlyWithItsFileInPlace) {
  const profile vanilla{"quick-1.20.1", "1.20.1", "1.20.1", "vanilla", 3};
  // A vanilla profile needs no file here: the id only has to equal the profile's game version, and
  // 1.20 does not equal 1.20.1.
  EXPECT_TRUE(resolves(paths.minecraft, "1.20.1", vanilla));
  EXPECT_FALSE(resolves(paths.minecraft, "1.20", vanilla));
  EXPECT_FALSE(resolves(paths.minecraft, fabricID, fabric));
  writeBytes(versionFile(fabricID), R"({"Id": "fabric-loader-0.16.10-1.20.1", "inheritsfrom": "1.20.1"})");
  EXPECT_TRUE(resolves(paths.minecraft, fabricID, fabric));
  const profile otherGame{"custom-2", "x", "1.20.4", "fabric", 4};
  // The file and its id are fine, but they belong to 1.20.1 and this profile plays 1.20.4.
  EXPECT_FALSE(resolves(paths.minecraft, fabricID, otherGame));
  // The first id has the right beginning and end but steps through folders in between; the second
  // ends correctly but lacks the fabric- start. Checking only one end of the id would let one of
  // them pass.
  for (const std::string id : {"fabric-loader-0.16.10-1.20.1/../x-1.20.1", "loader-0.16.10-1.20.1"}) {
    EXPECT_FALSE(resolves(paths.minecraft, id, fabric)) << id;
  }
  // The id is right and 1.20 is the beginning of 1.20.1, so this fails only if inheritsFrom is
  // compared whole.
  writeBytes(versionFile(fabricID), R"({"id": "fabric-loader-0.16.10-1.20.1", "inheritsFrom": "1.20"})");
  EXPECT_FALSE(resolves(paths.minecraft, fabricID, fabric));
}

}  // namespace
}  // namespace kestro
