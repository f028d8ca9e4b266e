/*
 * Checks the catalog of Minecraft releases and the profiles built on it: which loaders a release
 * offers, which profile an id resolves to, and what is accepted from the profiles file or from a
 * draft. The catalog tests call free functions on fixed data. The fixture's tests share the
 * profiles file through paths: they write it directly, through writeStoredProfiles or through
 * create, then read it back. Requests go to an HTTPS fake, so an answer has to be registered with
 * it before the call that needs it.
 */
#include "content/profiles.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "content/versions.h"
#include "https_fake.h"
#include "test_folder.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for every TEST_F, so the profiles one test stores are not
// carried to the next through these members.
class Profiles : public ::testing::Test {
 protected:
  // Must stay declared before paths: members are initialised in declaration order, and paths calls
  // data.path().
  testFolder data;
  dataPaths paths{data.path(), data.path() / ".minecraft"};

  // A failed ASSERT returns from this helper, not from the test that called it, so the test would
  // go on with the file it had before.
  void store(const std::string& json) { ASSERT_TRUE(atomicWrite(paths.profilesFile(), json)); }

  // Hands the result back unchecked, because ASSERT macros need a function that returns void;
  // callers have to test it before they dereference it.
  result<profile> createWith(httpClient& client, std::string name, std::string game, std::string kind,
                             int ram) {
    return create(paths, client, profileDraft{std::move(name), std::move(game), std::move(kind), ram});
  }
};

TEST(ReleaseCatalog, HoldsSixtySixVersionsNewestFirstWithTheirLoaders) {
  const auto& catalog = releaseCatalog();
  ASSERT_EQ(catalog.size(), 66u);
  EXPECT_EQ(catalog.front().ID, "26.3");
  EXPECT_EQ(catalog.back().ID, "1.8.9");
  struct loaderCase {
    std::string game;
    std::vector<std::string> loaders;
    bool legacy;
  };
  // The pairs sit close together on purpose: 1.12.1 has Forge but no Fabric and is not legacy,
  // while 1.12.2 has both and is. The vectors compare element by element, so the order of the
  // loaders counts too.
  const std::vector<loaderCase> cases{
      {"1.21.11", {"vanilla", "fabric", "forge"}, false},
      {"1.21.2", {"vanilla", "fabric"}, false},
      {"1.12.1", {"vanilla", "forge"}, false},
      {"1.13.1", {"vanilla"}, false},
      {"1.12.2", {"vanilla", "fabric", "forge"}, true},
      {"1.8.9", {"vanilla", "fabric", "forge"}, true},
  };
  for (const auto& testCase : cases) {
    auto entry = lookupRelease(testCase.game);
    // Stops the test before the next lines dereference an empty entry.
    ASSERT_TRUE(entry) << testCase.game;
    EXPECT_EQ(entry->Loaders, testCase.loaders) << testCase.game;
    EXPECT_EQ(entry->LegacyFabric, testCase.legacy) << testCase.game;
  }
  int legacy = 0;
  // Adds 0 or 1 for each release, since a bool converts to int.
  for (const auto& entry : catalog) legacy += entry.LegacyFabric;
  EXPECT_EQ(legacy, 6);
  EXPECT_FALSE(lookupRelease("1.7.10"));
  // The 67 characters cover the whole first entry and the start of the second, which fixes the
  // order of the keys and shows that nothing follows the loaders of 26.3.
  EXPECT_EQ(encodeReply(toJSON(catalog)).substr(0, 67),
            "[{\"id\":\"26.3\",\"loaders\":[\"vanilla\",\"fabric\",\"forge\"]},{\"id\":\"26.2\",");
}

TEST(ReleaseCatalog, TheLaunchersClientExistsForExactlyTheCarriedVersions) {
  std::vector<std::string> withClient;
  for (const auto& entry : releaseCatalog())
    if (hasFabricClient(entry.ID)) withClient.push_back(entry.ID);
  // The list was gathered in catalog order, so this compares the order as well as the set: a
  // version that gains the client has to be added here in its newest-first place.
  EXPECT_EQ(withClient,
            (std::vector<std::string>{"26.3",   "26.2",   "26.1.2", "26.1.1", "26.1",   "1.21.11", "1.21.10",
                                      "1.21.9", "1.21.8", "1.21.7", "1.21.6", "1.21.5", "1.21.4",  "1.21.3",
                                      "1.21.2", "1.21.1", "1.21",   "1.20.6", "1.20.5", "1.13.2",  "1.12.2",
                                      "1.11.2", "1.10.2", "1.9.4",  "1.8.9"}));
}

TEST(ReleaseCatalog, LegacyVersionsTakeTheirLoaderFromLegacyFabric) {
  EXPECT_EQ(fabricEndpoint("1.12.2"), "https://meta.legacyfabric.net/v2/versions/loader/");
  EXPECT_EQ(fabricEndpoint("1.8.9"), "https://meta.legacyfabric.net/v2/versions/loader/");
  EXPECT_EQ(fabricEndpoint("1.12.1"), "https://meta.fabricmc.net/v2/versions/loader/");
  EXPECT_EQ(fabricEndpoint("1.21.11"), "https://meta.fabricmc.net/v2/versions/loader/");
  // 1.7.10 is not in the catalog, yet it gets the ordinary Fabric address instead of an error.
  EXPECT_EQ(fabricEndpoint("1.7.10"), "https://meta.fabricmc.net/v2/versions/loader/");
}

TEST_F(Profiles, WithoutAFileTheNineBuiltInsComeFirstInOrder) {
  // Nothing was stored before this call: a missing file counts as no stored profiles, not as a
  // failure.
  auto all = profiles(paths);
  ASSERT_TRUE(all) << all.error().text;
  std::vector<std::string> ids;
  for (const auto& p : *all) ids.push_back(p.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"client", "fabric", "vanilla", "quick-26.3", "quick-26.2",
                                           "quick-1.20.1", "quick-1.16.5", "quick-1.12.2", "quick-1.8.9"}));
  // The account is left out of the braces and so stays empty. The extra parentheses are needed
  // because the macro would otherwise split its arguments at the commas between the braces.
  EXPECT_EQ((*all)[0], (profile{"client", "Ulvo 클라이언트", "1.21.11", "client", 4}));
}

TEST_F(Profiles, StoredProfilesFollowAndAnyBadOneFailsEveryCall) {
  // Reading accepts the keys ID and Name in capitals and passes over extra, a key it does not
  // know. The stored profile comes after the nine built-ins, which makes ten.
  store(R"([{"ID":"custom-1","Name":"내 프로필","game":"1.20.1","kind":"fabric","ram":6,"extra":true}])");
  auto all = profiles(paths);
  ASSERT_TRUE(all) << all.error().text;
  ASSERT_EQ(all->size(), 10u);
  EXPECT_EQ(all->back(), (profile{"custom-1", "내 프로필", "1.20.1", "fabric", 6}));

  const std::string damaged = "저장된 Ulvo 프로필 설정에 잘못된 항목이 있습니다.";
  // Faults covered: the id of a built-in, RAM of 25 and of 1, kind client for 1.20.1, which has no
  // launcher client, a kind in the wrong letter case, a version that is not a release, and a path
  // inside the id or the account.
  for (std::string bad :
       {R"([{"id":"client","name":"x","game":"1.20.1","kind":"vanilla","ram":4}])",
        R"([{"id":"custom-2","name":"x","game":"1.20.1","kind":"vanilla","ram":25}])",
        R"([{"id":"custom-2","name":"x","game":"1.20.1","kind":"client","ram":4}])",
        R"([{"id":"custom-2","name":"x","game":"1.20.1","kind":"Fabric","ram":4}])",
        R"([{"id":"custom-2","name":"x","game":"1.20","kind":"vanilla","ram":1}])",
        R"([{"id":"custom-2","name":"x","game":"1.20-pre1","kind":"vanilla","ram":4}])",
        R"([{"id":"custom-../x","name":"x","game":"1.20.1","kind":"vanilla","ram":4}])",
        R"([{"id":"custom-2","name":"x","game":"1.20.1","kind":"vanilla","ram":4,"account":"../x"}])"}) {
    // Replaces the whole file, so every round holds just one bad entry.
    store(bad);
    auto refused = profiles(paths);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().text, damaged);
    // Asks for a built-in, which needs nothing from the file, and still gets the error: a lookup
    // does not fall back to the built-ins when the file is damaged.
    auto lookup = findProfile(paths, "vanilla");
    ASSERT_FALSE(lookup);
    EXPECT_EQ(lookup.error().text, damaged);
  }
  store("not json");
  EXPECT_FALSE(profiles(paths));
  // Kind client is allowed for a version that has the launcher's client.
  store(R"([{"id":"custom-3","name":"x","game":"1.20.5","kind":"client","ram":4}])");
  EXPECT_TRUE(profiles(paths));
}

TEST_F(Profiles, TheAccountAProfilePlaysWithIsKeptAndLeftOutWhenItHasNone) {
  const std::string older = R"([{"id":"custom-1","name":"a","game":"1.20.1","kind":"vanilla","ram":4}])";
  store(older);
  auto read = storedProfiles(paths);
  ASSERT_TRUE(read) << read.error().text;
  // Index 0 is custom-1 because storedProfiles leaves the built-ins out; profiles would have
  // client here.
  EXPECT_EQ(read->at(0).Account, "");
  // Written again, a profile without an account is the file an older version wrote.
  ASSERT_TRUE(writeStoredProfiles(paths, *read));
  // Searches the raw text, since reading the file back could not tell a missing key from an empty
  // one.
  EXPECT_FALSE(fileContent(paths.profilesFile()).contains("account"));
  // Has to be a form the reader accepts, or the second read fails as it does for "../x"; 32
  // lowercase hex digits pass.
  read->at(0).Account = "fedcba9876543210fedcba9876543210";
  ASSERT_TRUE(writeStoredProfiles(paths, *read));
  auto again = storedProfiles(paths);
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_EQ(again->at(0).Account, "fedcba9876543210fedcba9876543210");
}

TEST_F(Profiles, FindResolvesOldNamesAndQuickIds) {
  struct findCase {
    std::string id;
    std::optional<profile> expected;  // nullopt: not found
  };
  // A quick id that matches a built-in gives that built-in with its own id and RAM: quick-1.20.1
  // has 3, while quick-1.19.2 is made on the spot with 4. Fabric becomes kind client where the
  // launcher has a client, so 1.20.5 and 1.19.2 differ. A vanilla quick id names no loader, which
  // is why quick-vanilla-1.20.1 is unknown.
  const std::vector<findCase> cases{
      {"performance", profile{"client", "Ulvo 클라이언트", "1.21.11", "client", 4}},
      {"quick-fabric-1.21.11", profile{"client", "Ulvo 클라이언트", "1.21.11", "client", 4}},
      {"quick-1.21.11", profile{"vanilla", "바닐라", "1.21.11", "vanilla", 3}},
      {"quick-fabric-1.20.5", profile{"quick-fabric-1.20.5", "1.20.5", "1.20.5", "client", 4}},
      {"quick-fabric-1.19.2", profile{"quick-fabric-1.19.2", "1.19.2", "1.19.2", "fabric", 4}},
      {"quick-forge-1.20.1", profile{"quick-forge-1.20.1", "1.20.1", "1.20.1", "forge", 4}},
      {"quick-1.19.2", profile{"quick-1.19.2", "1.19.2", "1.19.2", "vanilla", 4}},
      {"quick-1.20.1", profile{"quick-1.20.1", "1.20.1", "1.20.1", "vanilla", 3}},
      {"quick-forge-1.20.5", std::nullopt},
      {"quick-vanilla-1.20.1", std::nullopt},
      {"quick-fabric-1.13.1", std::nullopt},
      {"quick-1.7.10", std::nullopt},
      {"nothing", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& testCase : cases) {
    auto found = findProfile(paths, testCase.id);
    if (testCase.expected) {
      ASSERT_TRUE(found) << testCase.id;
      EXPECT_EQ(*found, *testCase.expected) << testCase.id;
    } else {
      ASSERT_FALSE(found) << testCase.id;
      // The text differs from the one for a damaged file, so this also shows that the file was not
      // the reason.
      EXPECT_EQ(found.error().text, "프로필을 찾지 못했습니다.") << testCase.id;
    }
  }
}

TEST_F(Profiles, ClientFeaturesOfTheBuiltInsAndLoaders) {
  auto all = *profiles(paths);
  std::vector<std::string> features;
  for (const auto& p : all) features.push_back(p.clientFeatures());
  // In list order: client and fabric get everything, vanilla and the two 26.x quick profiles the
  // hud, and the four older quick profiles nothing.
  EXPECT_EQ(features, (std::vector<std::string>{"full", "full", "hud", "hud", "hud", "", "", "", ""}));
  // The loader matters as well as the version: the built-in quick-1.12.2 is vanilla and gets
  // nothing above.
  EXPECT_EQ((profile{"x", "x", "1.12.2", "fabric", 4}).clientFeatures(), "legacy");
  EXPECT_EQ((profile{"x", "x", "26.1", "forge", 4}).clientFeatures(), "hud");
  EXPECT_EQ((profile{"x", "x", "26.1", "forge", 4}).clientRuntimeTarget(), "26.1");
  // For 1.21.11 the Forge runtime has a name of its own, while for 26.1 the plain version serves
  // Forge too.
  EXPECT_EQ((profile{"x", "x", "1.21.11", "forge", 4}).clientRuntimeTarget(), "1.21.11-forge");
  EXPECT_EQ((profile{"x", "x", "1.19.2", "fabric", 4}).clientFeatures(), "");
  EXPECT_EQ((profile{"x", "x", "1.21.11", "client", 4}).loader(), "fabric");
}

TEST(ProfileKind, NamesAreReadExactlyAndOnlyClientStartsAnotherLoader) {
  struct kindCase {
    std::string name;
    profileKind kind;
    profileKind loader;
  };
  const std::vector<kindCase> cases{
      {"vanilla", profileKind::vanilla, profileKind::vanilla},
      {"fabric", profileKind::fabric, profileKind::fabric},
      {"forge", profileKind::forge, profileKind::forge},
      {"client", profileKind::client, profileKind::fabric},
      {"Fabric", profileKind::unknown, profileKind::unknown},
      {"quilt", profileKind::unknown, profileKind::unknown},
      {"", profileKind::unknown, profileKind::unknown},
  };
  for (const auto& c : cases) {
    // Built directly, without the checks of create or of the file reader, so kind() has to cope
    // with names such as "quilt".
    profile p{"x", "x", "1.21.11", c.name, 4};
    EXPECT_EQ(p.kind(), c.kind) << c.name;
    EXPECT_EQ(p.loaderKind(), c.loader) << c.name;
    // The way back loses unreadable names: "quilt" becomes unknown, and unknown gives an empty
    // name.
    EXPECT_EQ(profileKindName(c.kind), c.kind == profileKind::unknown ? "" : c.name) << c.name;
  }
}

TEST_F(Profiles, CreateValidatesInOrderAndWritesNothingOnFailure) {
  httpsFake fake;  // answers nothing: a catalog version never needs the network
  httpClient client(fake.settings());
  struct refusedCase {
    std::string name, game, kind;
    int ram;
    std::string text;
  };
  // Three spaces leave no name after trimming, and 31 letters are one too many. On 1.13.1, which
  // is vanilla only, fabric is told there is no build, while client is told to choose another
  // loader.
  const std::vector<refusedCase> cases{
      {"   ", "1.20.1", "vanilla", 4, "이름을 1~30글자로 입력해 주세요."},
      {std::string(31, 'a'), "1.20.1", "vanilla", 4, "이름을 1~30글자로 입력해 주세요."},
      {"a\tb", "1.20.1", "vanilla", 4, "이름을 1~30글자로 입력해 주세요."},
      {"ok", "1.20.1", "vanilla", 1, "Minecraft 정식 버전, 로더, RAM을 확인해 주세요."},
      {"ok", "1.20.1", "vanilla", 25, "Minecraft 정식 버전, 로더, RAM을 확인해 주세요."},
      {"ok", "latest", "vanilla", 4, "Minecraft 정식 버전, 로더, RAM을 확인해 주세요."},
      {"ok", "1.13.1", "fabric", 4, "이 버전에는 선택한 로더의 정식 빌드가 없어요."},
      {"ok", "1.13.1", "client", 4, "바닐라, Fabric 또는 Forge를 선택해 주세요."},
  };
  for (const auto& testCase : cases) {
    auto refused = createWith(client, testCase.name, testCase.game, testCase.kind, testCase.ram);
    ASSERT_FALSE(refused) << testCase.name;
    EXPECT_EQ(refused.error().text, testCase.text) << testCase.name;
  }
  // Has to come before the successful create below, which writes this file.
  EXPECT_FALSE(fs::exists(paths.profilesFile()));

  // Thirty Hangul syllables are thirty characters; the surrounding spaces are dropped.
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "가";
  auto made = createWith(client, "  " + thirty + " ", "1.20.1", "forge", 8);
  ASSERT_TRUE(made) << made.error().text;
  // The id is made by create, so the test takes it from the result and checks only its prefix.
  std::string id = made->ID;
  EXPECT_TRUE(id.starts_with("custom-"));
  auto found = findProfile(paths, id);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (profile{id, thirty, "1.20.1", "forge", 8}));
  EXPECT_EQ(fake.received().size(), 0u);
}

TEST_F(Profiles, AVersionOutsideTheCatalogNeedsTheOfficialListToCallItARelease) {
  httpsFake fake;
  // 1.7.9 appears in this list only as the snapshot 1.7.9-pre, so asking for 1.7.9 finds no
  // release.
  fake.serve(
      "piston-meta.mojang.com", "/mc/game/version_manifest_v2.json",
      R"({"latest":{},"versions":[{"id":"1.7.10","type":"release"},{"id":"1.7.9-pre","type":"snapshot"}]})");
  httpClient client(fake.settings());
  auto made = createWith(client, "old", "1.7.10", "vanilla", 2);
  ASSERT_TRUE(made) << made.error().text;
  EXPECT_TRUE(fs::exists(paths.versionManifestCache()));
  auto snapshot = createWith(client, "old", "1.7.9", "vanilla", 2);
  ASSERT_FALSE(snapshot);
  EXPECT_EQ(snapshot.error().text, "공식 Minecraft 정식 버전을 찾지 못했습니다.");
  // The second question was answered from the cache.
  EXPECT_EQ(fake.calls("piston-meta.mojang.com", "/mc/game/version_manifest_v2.json"), 1);
  auto all = profiles(paths);
  ASSERT_TRUE(all);
  // Nine built-ins and the one created; the refused one left nothing. profiles takes no HTTP
  // client, so the stored 1.7.10 has to pass here without another request.
  EXPECT_EQ(all->size(), 10u);
}

}  // namespace
}  // namespace kestro
