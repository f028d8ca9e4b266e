/*
 * Checks how servers saved in the launcher reach the game's own servers.dat. The tests save
 * servers through saveServer, run placeSavedServers for one profile and decode the file again to
 * compare entries. A successful call returns a text, empty when there is nothing to tell and a
 * notice when the list could not be read. Running it again must neither add duplicates nor disturb
 * the player's entries.
 */
#include "content/game_server_list.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "content/named_binary_tags.h"
#include "content/saved_servers.h"
#include "nbt_bytes.h"
#include "test_folder.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// The members depend on each other in order: file is built from paths, and paths from data.
class GameServerList : public ::testing::Test {
 protected:
  testFolder data;
  dataPaths paths{data.path(), data.path() / ".minecraft"};
  fs::path file = paths.gameDir("vanilla") / "servers.dat";

  // An empty item adds a new server; the ID of a stored one changes that server instead.
  void save(const std::string& item, const std::string& name, const std::string& address,
            const std::string& profileID = "vanilla") {
    auto saved = saveServer(paths, serverDraft{item, name, address, profileID});
    ASSERT_TRUE(saved) << saved.error().text;
  }

  // The game's list as (name, ip) pairs, and the whole entries for a closer look.
  std::vector<nbtTag> entries() {
    auto root = readNamedBinaryTags(readFile(file).value());
    EXPECT_TRUE(root) << root.error().text;
    // ASSERT cannot be used in a function that returns a value, so a failed parse is recorded
    // above and yields an empty list.
    if (!root) return {};
    return std::get<nbtList>(nbtChild(std::get<nbtCompound>(root->tag.value), "servers")->value).items;
  }
  static std::string text(const nbtTag& entry, std::string_view name) {
    const nbtTag* child = nbtChild(std::get<nbtCompound>(entry.value), name);
    // The placeholder makes a missing tag show up as a mismatch instead of a null dereference.
    return child ? std::get<std::string>(child->value) : "<none>";
  }
  std::vector<std::pair<std::string, std::string>> names() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& entry : entries()) out.emplace_back(text(entry, "name"), text(entry, "ip"));
    return out;
  }
};

TEST_F(GameServerList, OursGoOnTopOnceAndThePlayersEntriesStayAsTheyWere) {
  writeBytes(file, threeServersDat());
  // Taken before the first placement, as the reference for the player's three entries.
  auto players = entries();
  save("", "우리 서버", "mc.example.com:25570");
  save("", "한글 서버", "한글도메인.kr");
  // Belongs to another profile, so it must not appear below: two saved servers and three of the
  // player's make five.
  save("", "다른 프로필", "other.example.com", "fabric");

  // The second round meets a list that already holds our servers and must leave it at five.
  for (int start = 0; start < 2; ++start) {
    auto placed = placeSavedServers(paths, "vanilla");
    ASSERT_TRUE(placed) << placed.error().text;
    EXPECT_EQ(*placed, "");
    auto list = entries();
    ASSERT_EQ(list.size(), 5u) << "start " << start;
    EXPECT_EQ(names()[0], (std::pair<std::string, std::string>{"우리 서버", "mc.example.com:25570"}));
    // The address saved in Hangul is stored in its ASCII form, the "xn--" spelling of the domain.
    EXPECT_EQ(names()[1], (std::pair<std::string, std::string>{"한글 서버", "xn--bj0bj3i97fq8o5lq.kr"}));
    // Icons, flags and order of the player's own entries, tag for tag.
    EXPECT_EQ(std::vector<nbtTag>(list.begin() + 2, list.end()), players) << "start " << start;
  }

  // An address changed in the launcher updates its entry in place, with what else it holds.
  auto stored = *servers(paths);
  // Reusing the ID keeps this the same server. The count stays at five because the entry with the
  // old address is replaced, not joined by a new one.
  save(stored[0].ID, "우리 서버", "mc2.example.com");
  ASSERT_TRUE(placeSavedServers(paths, "vanilla"));
  EXPECT_EQ(names().size(), 5u);
  EXPECT_EQ(names()[0], (std::pair<std::string, std::string>{"우리 서버", "mc2.example.com"}));
}

TEST_F(GameServerList, AMissingListIsCreatedAndAProfileWithoutServersIsLeftAlone) {
  save("", "우리 서버", "mc.example.com");
  ASSERT_TRUE(placeSavedServers(paths, "fabric"));
  EXPECT_FALSE(fs::exists(paths.gameDir("fabric") / "servers.dat"));
  ASSERT_TRUE(placeSavedServers(paths, "vanilla"));
  EXPECT_EQ(names(), (std::vector<std::pair<std::string, std::string>>{{"우리 서버", "mc.example.com"}}));
}

// A list copied from the official game folder may already hold the same server.
TEST_F(GameServerList, AServerTheGamesListAlreadyHoldsIsNotAddedAgain) {
  writeBytes(file, threeServersDat());
  save("", "Hypixel", "mc.hypixel.net");
  ASSERT_TRUE(placeSavedServers(paths, "vanilla"));
  // Compared byte for byte, so neither the entries nor their encoding may change.
  EXPECT_EQ(readFile(file).value(), threeServersDat());
}

TEST_F(GameServerList, AnUnreadableListIsLeftUntouchedAndReportedOnce) {
  save("", "우리 서버", "mc.example.com");
  // The first 40 bytes end in the middle of the data, so parsing has to fail.
  const std::string broken = threeServersDat().substr(0, 40);
  writeBytes(file, broken);
  auto first = placeSavedServers(paths, "vanilla");
  ASSERT_TRUE(first) << first.error().text;
  // Only the start is compared, since the parser's own detail follows after "NBT: ".
  EXPECT_TRUE(
      first->starts_with("게임 폴더의 servers.dat를 읽을 수 없어 그대로 두었어요. 저장한 서버는 게임의 서버 "
                         "목록에 넣지 못했어요: "
                         "NBT: "))
      << *first;
  EXPECT_EQ(readFile(file).value(), broken);
  auto second = placeSavedServers(paths, "vanilla");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, "") << "the same broken file is reported once";
  EXPECT_EQ(readFile(file).value(), broken);

  // Repaired by the game, the list gets the servers again.
  writeBytes(file, threeServersDat());
  // The earlier failure must not stop later placements: three entries and the saved one make four.
  ASSERT_TRUE(placeSavedServers(paths, "vanilla"));
  EXPECT_EQ(names().size(), 4u);
}

}  // namespace
}  // namespace kestro
