/*
 * Checks address validation on its own, then adding, editing, deleting and joining saved servers
 * in a data folder that belongs to the running test. The fixture turns an action name and up to
 * four strings into the matching library call, and the tests then look at the returned status,
 * reread the list or inspect the file itself. Where a test needs a full list, a broken address, a
 * lost profile or damaged JSON, it writes the servers file directly, since saving one by one would
 * be slow or refused.
 */
#include "content/saved_servers.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "test_folder.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

TEST(ServerAddress, AcceptsHostsAndAddressesWithOptionalPorts) {
  for (std::string address : std::vector<std::string>{
           "localhost", "play.example.com:25565", "play.example.com.:25565", "192.168.0.10",
           "192.168.0.10:25565", "::1", "[::1]:25565", "mc.example.com", "a-b.example.com",
           std::string(63, 'a') + ".com", "2001:db8::1", "::ffff:192.168.0.1"})
    EXPECT_TRUE(validServerAddress(address)) << address;
}

// The limits sit between the two lists: a label of 63 letters passes above and one of 64 fails
// here, and ports 0 and 65536 lie just outside 1 to 65535. A colon with nothing after it is
// refused too, although the port itself is optional.
TEST(ServerAddress, RefusesEverythingElse) {
  for (std::string address :
       {std::string(""), std::string(256, 'a'), std::string("play.example.com:0"),
        std::string("play.example.com:65536"), std::string("play.example.com:"),
        std::string(64, 'a') + ".com", std::string("-bad.example.com"), std::string("bad-.example.com"),
        std::string("a..b"), std::string("under_score.com"), std::string("fe80::1%eth0"),
        std::string("[fe80::1%eth0]:25565"), std::string("host:port"), std::string("a:b:c"),
        std::string(".example.com"), std::string("example.com:25565:1"), std::string("한글.com")})
    EXPECT_FALSE(validServerAddress(address)) << address;
}

class Servers : public ::testing::Test {
 protected:
  testFolder data;
  // Built from data.path(), so it has to stay declared after data: members are initialised in
  // declaration order.
  dataPaths paths{data.path(), data.path() / ".minecraft"};
  // Counts successful joins only. After a failed one, lastAddress and lastProfile still hold the
  // values of the join before it.
  int joins = 0;
  std::string lastAddress;
  std::string lastProfile;

  // Runs what the server actions of the page do: save, delete, or find the server to join.
  status run(std::string name, std::string item = "", std::string serverName = "", std::string address = "",
             std::string profileID = "") {
    if (name == "server-save") return saveServer(paths, serverDraft{item, serverName, address, profileID});
    if (name == "server-delete") return deleteServer(paths, item);
    // Any other action name ends up here, so "server-play" and "server-official" take the same
    // path.
    auto join = findServerToJoin(paths, item);
    if (!join) return fail(join.error());
    ++joins;
    lastAddress = join->server.Address;
    lastProfile = join->bound.ID;
    return ok;
  }
};

TEST_F(Servers, SaveEditDeleteKeepOrderAndBindResolvedProfiles) {
  // An empty item means a new server. The name and address are trimmed, and the profile is stored
  // under the ID it resolves to, so "performance" is read back as "client".
  ASSERT_TRUE(run("server-save", "", "  첫 서버 ", " play.example.com:25565 ", "performance"));
  ASSERT_TRUE(run("server-save", "", "둘", "10.0.0.2", "quick-1.21.11"));
  auto list = *servers(paths);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Name, "첫 서버");
  EXPECT_EQ(list[0].Address, "play.example.com:25565");
  EXPECT_EQ(list[0].Profile, "client");
  EXPECT_EQ(list[1].Profile, "vanilla");
  EXPECT_EQ(list[0].ID.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);

  // Passing an existing ID edits that entry in place: it keeps both its ID and its position. The
  // list read earlier is a copy, so it still supplies the old ID afterwards.
  ASSERT_TRUE(run("server-save", list[0].ID, "바뀐", "mc.example.org", "fabric"));
  auto after = *servers(paths);
  EXPECT_EQ(after[0], (savedServer{list[0].ID, "바뀐", "mc.example.org", "fabric"}));

  ASSERT_TRUE(run("server-delete", list[0].ID));
  after = *servers(paths);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].Name, "둘");
}

TEST_F(Servers, RefusalsHaveTheirMessagesAndWriteNothing) {
  const std::string badInput = "서버 이름과 주소를 확인해 주세요. 예: play.example.com:25565";
  std::string forty, fortyOne;
  // This letter takes three bytes in UTF-8, so forty of them are 120 bytes. Accepting that name
  // while refusing one letter more shows that the limit does not count bytes.
  for (int i = 0; i < 40; ++i) forty += "가";
  fortyOne = forty + "나";
  struct refusedCase {
    std::vector<std::string> fields;  // action, item, name, address, profile
    std::string text;
  };
  const std::vector<refusedCase> cases{
      {{"server-save", "", fortyOne, "localhost", "vanilla"}, badInput},
      {{"server-save", "", "a\tb", "localhost", "vanilla"}, badInput},
      {{"server-save", "", "ok", "bad_host", "vanilla"}, badInput},
      {{"server-save", "", "ok", "localhost", "nothing"}, "프로필을 찾지 못했습니다."},
      {{"server-save", "missing", "ok", "localhost", "vanilla"}, "서버를 찾지 못했어요."},
      {{"server-delete", "missing"}, "서버를 찾지 못했어요."},
      {{"server-delete", ""}, "서버를 찾지 못했어요."},
      {{"server-play", "missing"}, "서버를 찾지 못했어요."},
  };
  for (const auto& testCase : cases) {
    auto fields = testCase.fields;
    // Cases leave out trailing fields; the resize fills them with empty strings so that all five
    // indexes below exist.
    fields.resize(5);
    auto refused = run(fields[0], fields[1], fields[2], fields[3], fields[4]);
    ASSERT_FALSE(refused) << fields[0] << " " << fields[2];
    EXPECT_EQ(refused.error().text, testCase.text);
  }
  // Must come before the accepted save below, which creates the file.
  EXPECT_FALSE(fs::exists(paths.serversFile()));
  EXPECT_TRUE(run("server-save", "", forty, "localhost", "vanilla"));
}

TEST_F(Servers, AHundredIsTheLimitForAddingNotForEditing) {
  std::vector<savedServer> full;
  // The number in each ID equals its position, which is why "id50" is looked up at index 50 after
  // the edit.
  for (int i = 0; i < 100; ++i) full.push_back({"id" + std::to_string(i), "s", "localhost", "vanilla"});
  ASSERT_TRUE(writeJSON(paths.serversFile(), full));
  auto refused = run("server-save", "", "new", "localhost", "vanilla");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "서버는 최대 100개까지 저장할 수 있어요.");
  EXPECT_TRUE(run("server-save", "id50", "edited", "localhost", "vanilla"));
  EXPECT_EQ((*servers(paths))[50].Name, "edited");
}

TEST_F(Servers, AServerToJoinIsCheckedAgainAndItsProfileFound) {
  // The stored profile here is the unresolved "performance", so the "client" seen below comes from
  // resolving it at join time.
  ASSERT_TRUE(writeJSON(paths.serversFile(),
                        std::vector<savedServer>{{"a", "ok", "play.example.com", "performance"},
                                                 {"b", "edited by hand", "bad address!", "vanilla"},
                                                 {"c", "lost profile", "localhost", "custom-gone"}}));
  ASSERT_TRUE(run("server-play", "a"));
  EXPECT_EQ(joins, 1);
  EXPECT_EQ(lastAddress, "play.example.com");
  EXPECT_EQ(lastProfile, "client");

  auto bad = run("server-play", "b");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, "저장된 서버 주소가 잘못됐어요.");
  auto lost = run("server-official", "c");
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().text, "프로필을 찾지 못했습니다.");
  EXPECT_EQ(joins, 1);
}

TEST_F(Servers, ADamagedFileFailsEveryAction) {
  ASSERT_TRUE(atomicWrite(paths.serversFile(), "[{"));
  EXPECT_FALSE(servers(paths));
  EXPECT_FALSE(run("server-save", "", "ok", "localhost", "vanilla"));
  // The bytes must be unchanged: a save that took an unreadable list for an empty one would
  // overwrite the player's servers.
  EXPECT_EQ(*readFile(paths.serversFile()), "[{");
}

}  // namespace
}  // namespace kestro
