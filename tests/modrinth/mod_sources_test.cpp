/*
 * Checks how the files in a profile's mods folder are traced to Modrinth projects by the SHA-512
 * of their bytes, and how the answers are cached and shown. Tests register releases with a fake
 * Modrinth, put JARs in the folder and run the lookup, which asks first for the digests and then
 * for the projects behind the ones it found. What it learns is kept on disk, where the mod list
 * and later lookups pick it up. The fake's counters and request log show whether an answer came
 * from the cache or the network. The later tests drive the same path through the launcher's page
 * actions.
 */
#include "modrinth/mod_sources.h"

#include <gtest/gtest.h>

#include "base/digest.h"
#include "base/files.h"
#include "content/mods.h"
#include "fakes/fake_modrinth.h"
#include "modrinth/managed_mods.h"
#include "modrinth/modrinth.h"
#include "test_folder.h"
#include "test_launcher.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

using modrinthHosts::api;

// Digits stay as they are, so "3fa0" becomes "3FA0": the same digest in another spelling.
std::string upperHex(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Members are built in the order they are declared, and that order matters here: paths needs the
// folder of data, and modrinth and client both need fake to exist first. Tests share one profile,
// "custom-1", a Fabric profile for 1.20.1.
class ModSources : public ::testing::Test {
 protected:
  // A release of a project for 1.20.1 whose one file holds bytes.
  void publish(const std::string& projectID, const std::string& versionID, const std::string& number,
               const std::string& file, const std::string& bytes,
               std::vector<versionDependency> dependencies = {}) {
    // The file name given here need not match the name in the mods folder. Tests publish
    // fabric-api-0.92.0.jar and put the same bytes down as fabric-api.jar, so a match has to come
    // from the content.
    fakeModVersion v;
    v.id = versionID;
    v.projectID = projectID;
    v.number = number;
    v.games = {"1.20.1"};
    v.files = {{file, bytes, true, ""}};
    v.dependencies = std::move(dependencies);
    modrinth.version(v);
  }
  void put(const std::string& name, const std::string& bytes) {
    // A fatal assertion in a helper returns from the helper alone. If the write fails the test is
    // marked as failed but still runs on to its next line.
    ASSERT_TRUE(atomicWrite(paths.modsDir(p.ID) / pathFromUTF8(name), bytes));
  }
  // A failed lookup is recorded as a test failure and handed back as an empty result, so tests
  // that expect an error call lookUpModSources themselves.
  fileSources lookUp() {
    auto found = lookUpModSources(client, paths, p);
    if (!found) ADD_FAILURE() << found.error().text;
    return found.value_or(fileSources{});
  }

  testFolder data;
  dataPaths paths{data.path(), data.path() / ".minecraft"};
  httpsFake fake;
  modrinthFake modrinth{fake};
  httpClient client{fake.settings()};
  profile p{"custom-1", "plain", "1.20.1", "fabric", 4};
  // The three JARs differ in content and so have three digests. The first two are the ones tests
  // publish; own_jar is never published, which makes it the file Modrinth does not know.
  const std::string api_jar = fabricJar("fabric-api", "Fabric API", "0.92.0");
  const std::string trail_jar = fabricJar("trail", "Trail Maps", "2.0");
  const std::string own_jar = fabricJar("mine", "My Own", "0.1");
};

TEST_F(ModSources, AMixedFolderIsLookedUpInOneRequestAndThenFromTheCache) {
  modrinth.project("P7dR8mSH", "mod", "required", "fabric-api");
  modrinth.project("TrAiL001", "mod", "required", "trail-maps");
  // This project has no release and no file in the folder. It is here so that a dependency can
  // point at something that is not installed.
  modrinth.project("CoRe0001", "mod", "required", "trail-core");
  modrinth.projectIcon("TrAiL001", "https://cdn.modrinth.com/data/TrAiL001/icon.png");
  publish("P7dR8mSH", "ApIv0920", "0.92.0+1.20.1", "fabric-api-0.92.0.jar", api_jar);
  // Each entry gives a project, a version and a kind. The last one names a version without a
  // project, and must come through with that version id.
  publish("TrAiL001", "TrAiLv20", "2.0.0", "trail-2.0.jar", trail_jar,
          {{"P7dR8mSH", "", "required"}, {"CoRe0001", "", "required"}, {"", "OpTv0001", "optional"}});
  // Installed by the managed mods (under its id), by discovery (modrinth-<project>.jar), and a
  // JAR of the player's own, switched off.
  put("fabric-api.jar", api_jar);
  put("modrinth-TrAiL001.jar", trail_jar);
  put("local-mine.jar.disabled", own_jar);

  auto sources = lookUp();
  // Three files cost one digest request, and the two known projects plus the missing dependency
  // cost one project request.
  EXPECT_EQ(modrinth.versionFileCalls(), 1);
  EXPECT_EQ(modrinth.projectListCalls(), 1);
  // Results are keyed by the name on disk, ".disabled" included. A file Modrinth does not know
  // still has an entry, with no value in it, so "asked and unknown" differs from "not looked up".
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_FALSE(sources.at("local-mine.jar.disabled").has_value());
  ASSERT_TRUE(sources.at("fabric-api.jar").has_value());
  const modSource& api = *sources.at("fabric-api.jar");
  EXPECT_EQ(api.ProjectID, "P7dR8mSH");
  EXPECT_EQ(api.VersionID, "ApIv0920");
  EXPECT_EQ(api.VersionNumber, "0.92.0+1.20.1");
  EXPECT_EQ(api.ProjectTitle, "Project P7dR8mSH");
  // The link is put together from the project's type and slug, "mod" and "fabric-api", not from
  // its id.
  EXPECT_EQ(api.ProjectURL, "https://modrinth.com/mod/fabric-api");
  EXPECT_EQ(api.IconURL, "");
  EXPECT_EQ(api.SHA512, digestHex(digestAlgorithm::sha512, api_jar));
  EXPECT_EQ(api.DatePublished, "2026-11-02T10:00:00.123456Z");
  ASSERT_TRUE(sources.at("modrinth-TrAiL001.jar").has_value());
  const modSource& trail = *sources.at("modrinth-TrAiL001.jar");
  EXPECT_EQ(trail.IconURL, "https://cdn.modrinth.com/data/TrAiL001/icon.png");
  ASSERT_EQ(trail.Dependencies.size(), 3u);
  EXPECT_EQ(trail.Dependencies[0].ProjectID, "P7dR8mSH");
  EXPECT_EQ(trail.Dependencies[0].Kind, "required");
  // The release gives just the project id; the slug comes from the project list and is joined on
  // afterwards.
  EXPECT_EQ(trail.Dependencies[0].ProjectSlug, "fabric-api");
  // A required project that is not installed is still named, by the same project request.
  EXPECT_EQ(trail.Dependencies[1].ProjectTitle, "Project CoRe0001");
  EXPECT_EQ(trail.Dependencies[2].VersionID, "OpTv0001");
  EXPECT_EQ(trail.Dependencies[2].Kind, "optional");

  // The request asked for the three digests by SHA-512, and the projects in one list.
  const auto requests = fake.received();
  auto lookup = std::find_if(requests.begin(), requests.end(),
                             [](const fakeRequest& r) { return r.path == "/v2/version_files"; });
  ASSERT_NE(lookup, requests.end());
  auto body = parseJSON(lookup->body);
  ASSERT_TRUE(body);
  EXPECT_EQ((*body)["algorithm"], "sha512");
  // The switched-off JAR is asked about too, which is why there are three digests and not two.
  EXPECT_EQ((*body)["hashes"].size(), 3u);

  // Nothing changed: the cache answers everything, the file Modrinth does not know included.
  const auto before = fake.received().size();
  auto again = lookUp();
  EXPECT_EQ(fake.received().size(), before);
  EXPECT_EQ(again, sources);
}

// A file replaced by one of the same size within the same tick of the file clock looks unchanged
// by size and time; a stamp read that close to the last write is not trusted, so the new bytes
// are read and asked about.
TEST_F(ModSources, AFilePutBackWithItsSizeAndTimeIsReadAgain) {
  modrinth.project("P7dR8mSH", "mod", "required", "fabric-api");
  publish("P7dR8mSH", "ApIv0920", "0.92.0", "fabric-api-0.92.0.jar", api_jar);
  put("local-mine.jar", api_jar);
  const fs::path file = paths.modsDir(p.ID) / "local-mine.jar";
  // Kept so that it can be set again after the overwrite below.
  const auto written = fs::last_write_time(file);
  ASSERT_TRUE(lookUp().at("local-mine.jar").has_value());

  // "0.92.1" is as long as "0.92.0", so the JAR can keep its size. The check that follows guards
  // this: with another size the change would show at once and the test would prove nothing about
  // times.
  const std::string other = fabricJar("fabric-api", "Fabric API", "0.92.1");
  ASSERT_EQ(other.size(), api_jar.size());
  put("local-mine.jar", other);
  fs::last_write_time(file, written);
  // The list is read before any new lookup, and must leave the source empty instead of repeating
  // the answer for the old bytes.
  auto rows = listMods(paths, p);
  ASSERT_TRUE(rows);
  for (const auto& row : *rows)
    if (row.File == "local-mine.jar") EXPECT_EQ(row.Source, "");
  // The new bytes were never published, so a value here could only be the old answer taken from
  // the cache.
  EXPECT_FALSE(lookUp().at("local-mine.jar").has_value());
}

TEST_F(ModSources, AChangedFileIsLookedUpAgainAndOnlyIt) {
  modrinth.project("P7dR8mSH", "mod", "required", "fabric-api");
  publish("P7dR8mSH", "ApIv0920", "0.92.0", "fabric-api-0.92.0.jar", api_jar);
  put("fabric-api.jar", api_jar);
  put("local-mine.jar", own_jar);
  // Run for its effect on the cache: afterwards fabric-api.jar is stored as known and
  // local-mine.jar as unknown.
  lookUp();
  ASSERT_EQ(modrinth.versionFileCalls(), 1);

  // The player puts a newer build of their own mod in place under the same name.
  const std::string rebuilt = fabricJar("mine", "My Own", "0.2");
  fs::remove(paths.modsDir(p.ID) / "local-mine.jar");
  put("local-mine.jar", rebuilt);
  // Until it is looked up again the list does not pass off what it knew of the old bytes, and
  // still knows the unchanged file.
  auto rows = listMods(paths, p);
  ASSERT_TRUE(rows);
  for (const auto& row : *rows)
    EXPECT_EQ(row.Source, row.File == "fabric-api.jar" ? "modrinth" : "") << row.File;
  auto sources = lookUp();
  EXPECT_EQ(modrinth.versionFileCalls(), 2);
  const auto requests = fake.received();
  // Searched from the end because two digest requests have been sent by now, and the first one
  // carried both files.
  auto last = std::find_if(requests.rbegin(), requests.rend(),
                           [](const fakeRequest& r) { return r.path == "/v2/version_files"; });
  auto body = parseJSON(last->body);
  ASSERT_TRUE(body);
  // The full array is compared, so a second digest, such as that of the unchanged fabric-api.jar,
  // would fail the test.
  EXPECT_EQ((*body)["hashes"], jsonValue::array({digestHex(digestAlgorithm::sha512, rebuilt)}));
  EXPECT_TRUE(sources.at("fabric-api.jar").has_value());
  EXPECT_FALSE(sources.at("local-mine.jar").has_value());
  // Nothing Modrinth knew was asked for, so no project list either.
  EXPECT_EQ(modrinth.projectListCalls(), 1);
}

TEST_F(ModSources, AFailedRequestChangesNothingAndIsReported) {
  modrinth.project("P7dR8mSH", "mod", "required", "fabric-api");
  publish("P7dR8mSH", "ApIv0920", "0.92.0", "fabric-api-0.92.0.jar", api_jar);
  put("fabric-api.jar", api_jar);
  struct failureCase {
    std::string name;
    std::string path;
    std::string method;
    fakeResponse answer;
  };
  // The third case lets the digest request succeed and fails the project request after it. Half an
  // answer must not be saved either, so the whole lookup has to report an error.
  const std::vector<failureCase> cases{
      {"versions refused", "/v2/version_files", "POST", {500, "oops", {}}},
      {"versions not JSON", "/v2/version_files", "POST", {200, "<html>", {}}},
      {"projects refused", "/v2/projects", "GET", {503, "", {}}},
  };
  for (const auto& testCase : cases) {
    // Every case gets its own server and client but works on the fixture's folder, so a broken
    // answer does not carry over to the next case or to the final lookup on the fixture's own
    // client.
    httpsFake failing;
    modrinthFake shop{failing};
    shop.project("P7dR8mSH", "mod", "required", "fabric-api");
    fakeModVersion v;
    v.id = "ApIv0920";
    v.projectID = "P7dR8mSH";
    v.games = {"1.20.1"};
    v.files = {{"fabric-api.jar", api_jar, true, ""}};
    shop.version(v);
    // Set after the release is registered, so that this one path gives the broken answer while the
    // rest of the fake still works.
    failing.serve(api, testCase.path, testCase.answer, testCase.method);
    httpClient failingClient{failing.settings()};
    const auto jar = *readFile(paths.modsDir(p.ID) / "fabric-api.jar");
    auto found = lookUpModSources(failingClient, paths, p);
    EXPECT_FALSE(found) << testCase.name;
    // No case may leave a cache file behind. If one did, later cases could be answered from it
    // without reaching their broken path.
    EXPECT_FALSE(fs::exists(paths.modSourcesFile())) << testCase.name;
    EXPECT_EQ(*readFile(paths.modsDir(p.ID) / "fabric-api.jar"), jar) << testCase.name;
  }
  // Once Modrinth answers again, the lookup works as if nothing had happened.
  auto sources = lookUp();
  EXPECT_TRUE(sources.at("fabric-api.jar").has_value());
}

TEST_F(ModSources, AnswersOutsideWhatWasAskedOrOfTheWrongShapeAreNotKept) {
  put("fabric-api.jar", api_jar);
  const std::string digest = digestHex(digestAlgorithm::sha512, api_jar);
  const std::string other = digestHex(digestAlgorithm::sha512, own_jar);
  struct shapeCase {
    std::string name;
    jsonValue answer;
    bool known;
    std::string icon;
  };
  // Builds a release with the id, project, number and an empty dependency list, leaving the digest
  // key and the project id as the things that vary.
  auto version = [](std::string id, std::string project) {
    return jsonValue{
        {"id", id}, {"project_id", project}, {"version_number", "1"}, {"dependencies", jsonValue::array()}};
  };
  // The folder holds api_jar alone, so its digest is the one asked for. An answer under own_jar's
  // digest matches no file, and a project id with slashes and dots is refused, so both leave the
  // file unknown. The upper-case key is the right digest in another spelling and must still match.
  const std::vector<shapeCase> cases{
      {"an unasked digest", {{other, version("ApIv0920", "P7dR8mSH")}}, false, ""},
      {"a project id of another shape", {{digest, version("ApIv0920", "../../x")}}, false, ""},
      {"upper-case key of the asked digest", {{upperHex(digest), version("ApIv0920", "P7dR8mSH")}}, true, ""},
  };
  for (const auto& testCase : cases) {
    // Without this the first case's "unknown" would be remembered, and the later cases would be
    // answered from the cache without seeing their own reply.
    fs::remove(paths.modSourcesFile());
    fake.serve(api, "/v2/version_files", fakeResponse{200, testCase.answer.dump(), {}}, "POST");
    // The project reply is the same in all cases, so the outcome depends on the digest reply
    // alone.
    fake.serve(api, "/v2/projects",
               fakeResponse{200,
                            jsonValue::array({{{"id", "P7dR8mSH"},
                                               {"slug", "fabric-api"},
                                               {"title", "Fabric API"},
                                               {"project_type", "mod"},
                                               {"icon_url", "https://evil.example/icon.png"}}})
                                .dump(),
                            {}});
    auto sources = lookUp();
    // A dropped answer is not an error: the lookup succeeds and the file keeps its entry, just
    // without a value.
    ASSERT_EQ(sources.count("fabric-api.jar"), 1u) << testCase.name;
    EXPECT_EQ(sources.at("fabric-api.jar").has_value(), testCase.known) << testCase.name;
    // An icon from anywhere but Modrinth's CDN is dropped: the page loads images from there only.
    if (testCase.known) EXPECT_EQ(sources.at("fabric-api.jar")->IconURL, "") << testCase.name;
  }
}

// cachedSource answers in two layers: the outer one is empty when Modrinth has to be asked, the
// inner one is empty when the cache remembers that the file is unknown. The time is passed in, so
// a day can go by without waiting.
TEST(SourceCache, AFileModrinthDidNotKnowIsAskedAgainADayLaterAKnownOneNever) {
  const timePoint checked = std::chrono::system_clock::now();
  sourceCache cache;
  cache.Digests["known"] = cachedLookup{true, checked, modSource{.SHA512 = "known", .ProjectID = "P7dR8mSH"}};
  cache.Digests["unknown"] = cachedLookup{false, checked, {}};
  struct ageCase {
    std::string digest;
    std::chrono::hours later;
    bool answered;  // the cache answers without asking
    bool known;
  };
  // The limit falls at exactly 24 hours: an unknown digest is still answered at 23 and asked about
  // again at 24. A known one is still answered after 8760 hours, since the same digest means the
  // same bytes.
  const std::vector<ageCase> cases{
      {"known", std::chrono::hours(0), true, true},
      {"known", std::chrono::hours(24 * 365), true, true},
      {"unknown", std::chrono::hours(23), true, false},
      {"unknown", std::chrono::hours(24), false, false},
      {"never seen", std::chrono::hours(0), false, false},
  };
  for (const auto& testCase : cases) {
    auto answer = cachedSource(cache, testCase.digest, checked + testCase.later);
    EXPECT_EQ(answer.has_value(), testCase.answered) << testCase.digest << " " << testCase.later.count();
    // The inner layer exists only when the cache answered, so known is not looked at in the last
    // two rows.
    if (answer) EXPECT_EQ(answer->has_value(), testCase.known) << testCase.digest;
  }
}

// The folder as a player fills it: Fabric API through the managed mods, a mod found on the
// discover page, and a JAR of their own; then the page asks where they come from.
class ModSourceActions : public ModSources {
 protected:
  // The member test is already built when this body runs, so the profile is written after the
  // launcher is created but before the first request. The actions name it by its id, "custom-1".
  ModSourceActions() {
    EXPECT_TRUE(writeJSON(paths.profilesFile(), std::vector<profile>{p}));
    modrinth.project("P7dR8mSH", "mod", "required", "fabric-api");
    modrinth.project("TrAiL001", "mod", "required", "trail-maps");
    publish("P7dR8mSH", "ApIv0920", "0.92.0", "fabric-api-0.92.0.jar", api_jar);
    publish("TrAiL001", "TrAiLv20", "2.0.0", "trail-2.0.jar", trail_jar, {{"P7dR8mSH", "", "required"}});
  }
  // A reply that is not JSON turns into a default value, so the comparison in the calling test
  // fails and shows it.
  jsonValue post(const std::string& body) {
    auto reply = parseJSON(test.postAction(body).body);
    return reply ? *reply : jsonValue();
  }
  jsonValue mods() {
    serverRequest request = test.request("GET", "/api/profile");
    request.query = {{"id", p.ID}};
    auto reply = parseJSON(test.handler->handle(request).body);
    return reply ? (*reply)["mods"] : jsonValue();
  }
  // Each call fetches the profile again, so a row reflects the actions posted just before it. The
  // name must be the current one, with ".disabled" while the mod is off.
  jsonValue row(const std::string& file) {
    for (const auto& each : mods())
      if (each["file"] == file) return each;
    ADD_FAILURE() << file << " is not listed";
    return {};
  }
  // Leaves fabric-api.jar, modrinth-TrAiL001.jar and local-mine.jar in the folder. Fabric API goes
  // in first because Trail Maps' release requires it.
  void fill() {
    ASSERT_EQ(post(R"({"action":"mod-install","id":"custom-1","item":"fabric-api"})")["message"],
              "Fabric API 0.92.0 설치를 완료했어요.");
    ASSERT_EQ(post(R"({"action":"mod-discover-install","id":"custom-1","item":"TrAiL001"})")["message"],
              "Trail Maps 설치를 완료했어요.");
    ASSERT_TRUE(importMod(paths, own_jar, p));
  }

  // Shares the fixture's folder and fake server, so files and requests made through the launcher
  // are seen by the checks on paths and fake.
  testLauncher test{data.path(), fake.settings()};
};

TEST_F(ModSourceActions, TheListShowsSourcesAndLinksOnceThePageAskedAndTheGuardUsesThem) {
  // An empty folder gets a plain message, not an error, and sends nothing.
  EXPECT_EQ(post(R"({"action":"mod-sources","id":"custom-1"})")["message"], "출처를 확인할 모드가 없어요.");
  EXPECT_EQ(fake.received().size(), 0u);
  fill();
  // Before the lookup the list says nothing it does not know.
  EXPECT_FALSE(row("fabric-api.jar").contains("source"));
  EXPECT_EQ(modrinth.versionFileCalls(), 0);

  auto answer = post(R"({"action":"mod-sources","id":"custom-1"})");
  EXPECT_EQ(answer["message"], "모드 3개의 출처를 확인했어요.");
  // All three files were checked, but the player's own JAR is not on Modrinth, so two are known.
  EXPECT_EQ(answer["known"], 2);
  EXPECT_EQ(modrinth.versionFileCalls(), 1);
  EXPECT_EQ(modrinth.projectListCalls(), 1);

  auto api = row("fabric-api.jar");
  EXPECT_EQ(api["source"], "modrinth");
  EXPECT_EQ(api["managed"], true);
  EXPECT_EQ(api["projectUrl"], "https://modrinth.com/mod/fabric-api");
  EXPECT_EQ(api["sourceVersion"], "0.92.0");
  // Derived from the other mod's record: Trail Maps' release requires project P7dR8mSH, and
  // fabric-api.jar is the installed file of that project.
  EXPECT_EQ(api["requiredBy"],
            jsonValue::parse(
                R"([{"name":"Trail Maps","file":"modrinth-TrAiL001.jar","enabled":true,"locked":false}])"));
  auto trail = row("modrinth-TrAiL001.jar");
  EXPECT_EQ(trail["projectTitle"], "Project TrAiL001");
  EXPECT_EQ(
      trail["requires"],
      jsonValue::parse(R"([{"name":"Fabric API","file":"fabric-api.jar","enabled":true,"locked":false}])"));
  // "local" means asked and not found. Before the lookup the key was missing altogether, and the
  // two must not be mixed up.
  EXPECT_EQ(row("local-mine.jar")["source"], "local");

  // Asked again with nothing changed, it costs no request.
  const auto before = fake.received().size();
  EXPECT_EQ(post(R"({"action":"mod-sources","id":"custom-1"})")["known"], 2);
  EXPECT_EQ(fake.received().size(), before);

  // Switched off and on, a mod keeps its source and what it needs: its file only changed name.
  EXPECT_EQ(post(R"({"action":"mod-toggle","id":"custom-1","item":"modrinth-TrAiL001.jar","enabled":false})")
                ["message"],
            "모드 설정을 저장했어요.");
  EXPECT_EQ(row("modrinth-TrAiL001.jar.disabled")["source"], "modrinth");
  EXPECT_EQ(
      post(R"({"action":"mod-toggle","id":"custom-1","item":"fabric-api.jar","enabled":false})")["message"],
      "모드 설정을 저장했어요.");
  EXPECT_EQ(
      post(
          R"({"action":"mod-toggle","id":"custom-1","item":"modrinth-TrAiL001.jar.disabled","enabled":true})")
          ["error"],
      "Trail Maps를 켜려면 Fabric API도 켜야 해요.");
  // With withRequired the same request that was refused above switches on both files, and the
  // message names the one that was added.
  EXPECT_EQ(
      post(
          R"({"action":"mod-toggle","id":"custom-1","item":"modrinth-TrAiL001.jar.disabled","enabled":true,"withRequired":true})")
          ["message"],
      "모드 설정을 저장했어요. Fabric API도 함께 켰어요.");
  EXPECT_EQ(row("fabric-api.jar")["source"], "modrinth");

  // Trail Maps' JAR names no dependency of its own: only Modrinth's record protects Fabric API.
  EXPECT_EQ(
      post(R"({"action":"mod-toggle","id":"custom-1","item":"fabric-api.jar","enabled":false})")["error"],
      "Trail Maps를 먼저 끈 뒤 Fabric API를 끌 수 있어요.");
  EXPECT_EQ(post(R"({"action":"mod-remove","id":"custom-1","item":"fabric-api.jar"})")["error"],
            "Trail Maps를 먼저 끈 뒤 Fabric API를 삭제할 수 있어요.");
  EXPECT_TRUE(fs::exists(paths.modsDir(p.ID) / "fabric-api.jar"));

  // Removed, Trail Maps leaves Fabric API without purpose; both go, and come back byte for byte.
  auto removed = post(R"({"action":"mod-remove","id":"custom-1","item":"modrinth-TrAiL001.jar"})");
  EXPECT_EQ(removed["message"], "Trail Maps 모드를 삭제했어요. 지운 모드 목록에서 되돌릴 수 있어요.");
  EXPECT_EQ(
      removed["orphans"],
      jsonValue::parse(R"([{"name":"Fabric API","file":"fabric-api.jar","enabled":true,"locked":false}])"));
  EXPECT_EQ(post(R"({"action":"mod-remove","id":"custom-1","items":["fabric-api.jar"]})")["message"],
            "Fabric API 모드를 삭제했어요. 지운 모드 목록에서 되돌릴 수 있어요.");
  serverRequest request = test.request("GET", "/api/profile");
  request.query = {{"id", p.ID}};
  auto status = *parseJSON(test.handler->handle(request).body);
  ASSERT_EQ(status["modTrash"].size(), 2u);
  // The latest removal comes first, so Fabric API stands before Trail Maps.
  EXPECT_EQ(status["modTrash"][0]["name"], "Fabric API");
  EXPECT_EQ(status["modTrash"][1]["file"], "modrinth-TrAiL001.jar");
  // Restoring goes by the entry's own "item" value, not by its file name. The loop walks the
  // status fetched earlier, so restoring does not change the list under it.
  for (const auto& entry : status["modTrash"])
    EXPECT_EQ(post(jsonValue{{"action", "mod-restore"}, {"id", "custom-1"}, {"item", entry["item"]}}
                       .dump())["message"],
              entry["name"].get<std::string>() + " 모드를 되돌렸어요.");
  EXPECT_EQ(*readFile(paths.modsDir(p.ID) / "fabric-api.jar"), api_jar);
  EXPECT_EQ(*readFile(paths.modsDir(p.ID) / "modrinth-TrAiL001.jar"), trail_jar);
  // Back, they are known without a request.
  EXPECT_EQ(row("modrinth-TrAiL001.jar")["source"], "modrinth");
  EXPECT_EQ(fake.received().size(), before);
}

TEST_F(ModSourceActions, AModrinthFailureKeepsTheListAndSaysSo) {
  fill();
  // Set after fill, so the installs run against the working fake and only the lookup meets the
  // error.
  fake.serve(api, "/v2/version_files", fakeResponse{502, "", {}}, "POST");
  auto answer = post(R"({"action":"mod-sources","id":"custom-1"})");
  EXPECT_EQ(answer["error"],
            "Modrinth에서 모드 출처를 확인하지 못했어요: api.modrinth.com 응답 오류 (HTTP 502)");
  auto listed = mods();
  ASSERT_EQ(listed.size(), 3u);
  // No row may turn into "local" here: a failed request says nothing about where a file came from.
  for (const auto& each : listed) EXPECT_FALSE(each.contains("source")) << each["file"];
  EXPECT_EQ(*readFile(paths.modsDir(p.ID) / "fabric-api.jar"), api_jar);
  // Only a profile that takes mods is asked for.
  EXPECT_EQ(post(R"({"action":"mod-sources","id":"vanilla"})")["error"],
            "Ulvo 클라이언트 또는 Fabric 프로필에서 모드를 관리해 주세요.");
}

}  // namespace
}  // namespace kestro
