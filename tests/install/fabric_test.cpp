/*
 * Checks how fabricLayer chooses a loader, fetches and validates its layer, and falls back on
 * cached files, and how normalizeArguments settles both argument lists. The layer tests script the
 * version list and the layer on a fake host, then call fabricLayer with a folder that serves as
 * its cache. What one call caches can answer the next, so a test that changes the served answers
 * takes a new folder.
 */
#include "install/fabric.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "https_fake.h"
#include "test_folder.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// Builds a layer document that passes for the given game. The loader version is fixed at 0.16.9,
// so the version lists in these tests must lead to that one; another game or main class makes a
// layer that is refused.
std::string layerFor(const std::string& game, const std::string& mainClass = std::string(fabricMainClass)) {
  return jsonValue{
      {"id", "fabric-loader-0.16.9-" + game},
      {"inheritsFrom", game},
      {"mainClass", mainClass},
      {"arguments",
       {{"game", jsonValue::array()}, {"jvm", {"-DFabricMcEmu= net.minecraft.client.main.Main "}}}},
      {"libraries",
       {{{"name", "net.fabricmc:fabric-loader:0.16.9"}, {"url", "https://maven.fabricmc.net/"}}}}}
      .dump();
}

class FabricLayer : public ::testing::Test {
 protected:
  testFolder folder;
  httpsFake fake;
  httpClient client{fake.settings()};
  profile fabric{"custom-1", "f", "1.20.1", "fabric", 4};
};

TEST_F(FabricLayer, TakesTheFirstStableSafeLoaderAndChecksItsLayer) {
  // Two entries are passed over before 0.16.9 is taken: the beta is not stable, and "../x" is
  // stable but unfit for a version that becomes part of a request path and of a cache file name.
  // 0.16.8 is stable too but comes later in the list.
  fake.serve(
      "meta.fabricmc.net", "/v2/versions/loader/1.20.1",
      R"([{"loader":{"version":"0.17.0-beta","stable":false}},{"loader":{"version":"../x","stable":true}},
                 {"loader":{"version":"0.16.9","stable":true}},{"loader":{"version":"0.16.8","stable":true}}])");
  fake.serve("meta.fabricmc.net", "/v2/versions/loader/1.20.1/0.16.9/profile/json", layerFor("1.20.1"));
  auto layer = fabricLayer(client, {}, folder.path(), fabric);
  ASSERT_TRUE(layer) << layer.error().text;
  EXPECT_EQ(layer->ID, "fabric-loader-0.16.9-1.20.1");
  ASSERT_EQ(layer->Libraries.size(), 1u);
  EXPECT_EQ(layer->Libraries[0].URL, "https://maven.fabricmc.net/");
  EXPECT_TRUE(fs::exists(folder.path() / "fabric-loaders.json"));
  EXPECT_TRUE(fs::exists(folder.path() / "fabric-0.16.9.json"));
}

TEST_F(FabricLayer, LegacyVersionsAskLegacyFabricAndBadLayersAreRefused) {
  profile legacy{"custom-2", "l", "1.12.2", "fabric", 4};
  fake.serve("meta.legacyfabric.net", "/v2/versions/loader/1.12.2",
             R"([{"loader":{"version":"0.16.9","stable":true}}])");
  // The layer inherits from 1.12.1 while the profile plays 1.12.2, which is enough to refuse it.
  fake.serve("meta.legacyfabric.net", "/v2/versions/loader/1.12.2/0.16.9/profile/json", layerFor("1.12.1"));
  auto other = fabricLayer(client, {}, folder.path(), legacy);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().text, "Fabric Loader 실행 정보가 올바르지 않아요.");
  // The host follows from the game version: the main Fabric host is not tried first.
  EXPECT_EQ(fake.calls("meta.fabricmc.net", "/v2/versions/loader/1.12.2"), 0);

  // With an empty folder, nothing cached by the first call can stand in for the layer served next,
  // which has the right game but the plain game's main class.
  testFolder second;
  fake.serve("meta.legacyfabric.net", "/v2/versions/loader/1.12.2/0.16.9/profile/json",
             layerFor("1.12.2", "net.minecraft.client.main.Main"));
  EXPECT_EQ(fabricLayer(client, {}, second.path(), legacy).error().text,
            "Fabric Loader 실행 정보가 올바르지 않아요.");
}

TEST_F(FabricLayer, NoStableLoaderIsAnErrorAndAStaleCacheServesWhenOffline) {
  fake.serve("meta.fabricmc.net", "/v2/versions/loader/1.20.1",
             R"([{"loader":{"version":"0.17.0","stable":false}}])");
  EXPECT_EQ(fabricLayer(client, {}, folder.path(), fabric).error().text,
            "이 Minecraft 버전의 정식 Fabric Loader를 찾지 못했어요.");

  testFolder cached;
  // These are the two file names that fabricLayer itself writes in the first test, filled by hand
  // here to stand for an earlier run.
  ASSERT_TRUE(atomicWrite(cached.path() / "fabric-loaders.json",
                          R"([{"loader":{"version":"0.16.9","stable":true}}])"));
  ASSERT_TRUE(atomicWrite(cached.path() / "fabric-0.16.9.json", layerFor("1.20.1")));
  // Forty days of age makes both files stale, so they are used only because the fake below has no
  // answer to replace them with.
  for (const char* name : {"fabric-loaders.json", "fabric-0.16.9.json"})
    fs::last_write_time(cached.path() / name, fs::file_time_type::clock::now() - std::chrono::hours(24 * 40));
  httpsFake offline;  // answers 404 to everything
  httpClient offlineClient{offline.settings()};
  auto layer = fabricLayer(offlineClient, {}, cached.path(), fabric);
  ASSERT_TRUE(layer) << layer.error().text;
  EXPECT_EQ(layer->InheritsFrom, "1.20.1");
}

TEST(NormalizeArguments, TheSingleLineFormBecomesListsAndBothListsAreRequired) {
  // The single line splits at its spaces into four game arguments. The JVM list set beside it is
  // thrown away for the three standard entries, because the old form has no JVM arguments of its
  // own.
  gameMetadata old;
  old.MinecraftArguments = "--username ${auth_player_name} --version ${version_name}";
  old.Arguments.JVM = {jsonValue("-Xdiscarded")};
  ASSERT_TRUE(normalizeArguments(old));
  EXPECT_EQ(old.Arguments.Game.size(), 4u);
  EXPECT_EQ(old.Arguments.JVM, (std::vector<jsonValue>{jsonValue("-Djava.library.path=${natives_directory}"),
                                                       jsonValue("-cp"), jsonValue("${classpath}")}));
  gameMetadata gameOnly;
  gameOnly.Arguments.Game = {jsonValue("--demo")};
  EXPECT_EQ(normalizeArguments(gameOnly).error().text, "이 버전의 실행 인수를 찾을 수 없어요.");
  // Three spaces split into no words at all, which is reported with its own message and not as
  // missing arguments.
  gameMetadata blank;
  blank.MinecraftArguments = "   ";
  EXPECT_EQ(normalizeArguments(blank).error().text, "이전 버전의 실행 인수가 비어 있어요.");
}

}  // namespace
}  // namespace kestro
