/*
 * Checks the saved servers: which addresses are accepted, how they are split and turned into
 * ASCII, and what saving, deleting and joining do. The address tests call free functions. The
 * fixture's tests send their actions through run, which chooses the function by the action's name
 * and notes the server it found. The list itself lives in the servers file, so tests read it back
 * with servers, or write it directly when they need entries that a save would refuse or change.
 */
#include "content/saved_servers.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "test_folder.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

TEST(ServerAddress, AcceptsHostsAndAddressesWithOptionalPorts) {
  // The vector type is spelled out because the list mixes literals with a std::string, and a bare
  // braced list needs one element type. Among the edges: a host may end in a dot, a part may have
  // 63 characters, and IPv6 takes brackets when a port follows.
  for (std::string address : std::vector<std::string>{
           "localhost", "play.example.com:25565", "play.example.com.:25565", "192.168.0.10",
           "192.168.0.10:25565", "::1", "[::1]:25565", "mc.example.com", "a-b.example.com",
           std::string(63, 'a') + ".com", "2001:db8::1", "::ffff:192.168.0.1"})
    EXPECT_TRUE(validServerAddress(address)) << address;
}

TEST(ServerAddress, RefusesEverythingElse) {
  // Several are one step past a limit: 256 bytes, a part of 64 characters, ports 0 and 65536. The
  // Korean name is refused because this function judges the ASCII form; saving accepts such names,
  // as a later test shows.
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
  dataPaths paths{data.path(), data.path() / ".minecraft"};
  // Counts the successful joins, so a test can tell a refused join from one that repeated the last
  // address.
  int joins = 0;
  std::string lastAddress;
  std::string lastProfile;

  // Runs what the server actions of the page do: save, delete, or find the server to join.
  status run(std::string name, std::string item = "", std::string serverName = "", std::string address = "",
             std::string profileID = "") {
    if (name == "server-save") return saveServer(paths, serverDraft{item, serverName, address, profileID});
    if (name == "server-delete") return deleteServer(paths, item);
    // Every name other than the two above ends here, so server-play and server-official take the
    // same path.
    auto join = findServerToJoin(paths, item);
    // Returns before the members change: after a refused join they still describe the last
    // successful one.
    if (!join) return fail(join.error());
    ++joins;
    lastAddress = join->address;
    lastProfile = join->bound.ID;
    return ok;
  }
};

TEST_F(Servers, SaveEditDeleteKeepOrderAndBindResolvedProfiles) {
  // An empty item means a new server. Name and address are trimmed, and the profile is stored
  // under the id it resolves to: performance becomes client, and quick-1.21.11 becomes vanilla.
  ASSERT_TRUE(run("server-save", "", "  첫 서버 ", " play.example.com:25565 ", "performance"));
  ASSERT_TRUE(run("server-save", "", "둘", "10.0.0.2", "quick-1.21.11"));
  auto list = *servers(paths);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Name, "첫 서버");
  EXPECT_EQ(list[0].Address, "play.example.com:25565");
  EXPECT_EQ(list[0].Profile, "client");
  EXPECT_EQ(list[1].Profile, "vanilla");
  // The id is generated, so only its alphabet is checked; npos means no character outside it was
  // found.
  EXPECT_EQ(list[0].ID.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);

  // With an item the entry is replaced in place: it keeps its id and its position at the front.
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
  for (int i = 0; i < 40; ++i) forty += "가";
  // The limit counts characters, not bytes: forty of these syllables are 120 bytes in UTF-8 and
  // are still accepted at the end of the test.
  fortyOne = forty + "나";
  struct refusedCase {
    std::vector<std::string> fields;  // action, item, name, address, profile
    std::string text;
  };
  const std::vector<refusedCase> cases{
      {{"server-save", "", fortyOne, "localhost", "vanilla"},
       badInput + " 서버 이름은 40자까지 쓸 수 있어요."},
      {{"server-save", "", "a\tb", "localhost", "vanilla"},
       badInput + " 서버 이름에 탭이나 줄바꿈 같은 제어 문자는 쓸 수 없어요."},
      {{"server-save", "", "ok", "bad_host", "vanilla"},
       badInput +
           " 호스트 이름은 영문, 숫자, 하이픈으로 된 부분을 점으로 이어 적어 주세요 (각 부분 63자까지)."},
      {{"server-save", "", "ok", "localhost", "nothing"}, "프로필을 찾지 못했습니다."},
      {{"server-save", "missing", "ok", "localhost", "vanilla"}, "서버를 찾지 못했어요."},
      {{"server-delete", "missing"}, "서버를 찾지 못했어요."},
      {{"server-delete", ""}, "서버를 찾지 못했어요."},
      {{"server-play", "missing"}, "서버를 찾지 못했어요."},
  };
  for (const auto& testCase : cases) {
    auto fields = testCase.fields;
    // Some cases list only two or three fields; this fills the rest with empty strings, so the
    // indexes up to 4 below stay in range.
    fields.resize(5);
    auto refused = run(fields[0], fields[1], fields[2], fields[3], fields[4]);
    ASSERT_FALSE(refused) << fields[0] << " " << fields[2];
    EXPECT_EQ(refused.error().text, testCase.text);
  }
  // Must stay ahead of the next line, whose save succeeds and creates the file.
  EXPECT_FALSE(fs::exists(paths.serversFile()));
  EXPECT_TRUE(run("server-save", "", forty, "localhost", "vanilla"));
}

// The form tells which field is wrong, after the sentence every refusal of the form begins with;
// the name is judged first, since it stands first in the form.
TEST_F(Servers, ARefusedFormNamesTheFieldAtFault) {
  // Ends in a space, because the problem is appended to it directly.
  const std::string form = "서버 이름과 주소를 확인해 주세요. 예: play.example.com:25565 ";
  const std::string port = "포트는 1부터 65535까지예요.";
  struct fieldCase {
    std::string name;
    std::string address;
    std::string problem;
  };
  // The second case has both fields wrong and expects the complaint about the name. A port that is
  // zero, too large, missing after the colon or not a number gets the same sentence, while a:b:c
  // is neither an IPv6 address nor host and port and is told about the format.
  const std::vector<fieldCase> cases{
      {"", "localhost", "서버 이름을 입력해 주세요."},
      {"   ", "bad_host", "서버 이름을 입력해 주세요."},
      {"ok", "  ", "서버 주소를 입력해 주세요."},
      {"ok", std::string(256, 'a'), "서버 주소는 255바이트까지 쓸 수 있어요."},
      {"ok", "play.example.com:0", port},
      {"ok", "play.example.com:65536", port},
      {"ok", "play.example.com:", port},
      {"ok", "play.example.com:abc", port},
      {"ok", "[::1]:99999", port},
      {"ok", "a:b:c",
       "서버 주소는 호스트 또는 호스트:포트로 적어 주세요. IPv6 주소에 포트를 붙일 때는 [::1]:25565처럼 "
       "적어요."},
      {"ok", "fe80::1%eth0", "IPv6 주소에는 영역(%) 표시를 붙일 수 없어요."},
      {"ok", "[fe80::1%eth0]:25565", "IPv6 주소에는 영역(%) 표시를 붙일 수 없어요."},
      {"ok", "a..b",
       "호스트 이름은 영문, 숫자, 하이픈으로 된 부분을 점으로 이어 적어 주세요 (각 부분 63자까지)."},
  };
  for (const auto& c : cases) {
    auto refused = run("server-save", "", c.name, c.address, "vanilla");
    ASSERT_FALSE(refused) << c.name << " " << c.address;
    EXPECT_EQ(refused.error().text, form + c.problem) << c.address;
  }
  EXPECT_FALSE(fs::exists(paths.serversFile()));
}

// A Korean domain name is kept as the player wrote it and given to the game in its ASCII form.
TEST_F(Servers, AKoreanDomainNameIsStoredAsWrittenAndJoinedInItsASCIIForm) {
  // Only the host is converted; a port stays as written, and addresses already in ASCII, bracketed
  // IPv6 among them, come back unchanged.
  EXPECT_EQ(asciiServerAddress("한글도메인.kr").value(), "xn--bj0bj3i97fq8o5lq.kr");
  EXPECT_EQ(asciiServerAddress("마인크래프트.한국:25570").value(),
            "xn--hj2bm5bm1v7vib0c1ue.xn--3e0b707e:25570");
  EXPECT_EQ(asciiServerAddress("play.example.com:25565").value(), "play.example.com:25565");
  EXPECT_EQ(asciiServerAddress("[::1]:25565").value(), "[::1]:25565");

  ASSERT_TRUE(run("server-save", "", "한글 서버", "한글도메인.kr:25570", "vanilla"));
  auto list = *servers(paths);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Address, "한글도메인.kr:25570");
  ASSERT_TRUE(run("server-play", list[0].ID));
  // The conversion happens on joining: the same entry was just read back from the file in Korean.
  EXPECT_EQ(lastAddress, "xn--bj0bj3i97fq8o5lq.kr:25570");

  // Names refused: a label that begins with a combining mark, a symbol IDNA disallows, a space
  // (which IDNA's mapping would quietly drop), and a label longer than 63 characters once
  // converted.
  // 24 different syllables: 70 characters in ASCII form.
  std::string longLabel;
  for (char32_t i = 0; i < 24; ++i) {
    // Steps of 97 keep the syllables different and inside the Hangul block: the last is U+AC00 +
    // 23 * 97 = U+B4B7. The three bytes are put together by hand; the first syllable, U+AC00,
    // gives EA B0 80.
    const char32_t syllable = U'\uAC00' + i * 97;  // three bytes in UTF-8
    longLabel +=
        {static_cast<char>(0xE0 | (syllable >> 12)), static_cast<char>(0x80 | ((syllable >> 6) & 0x3F)),
         static_cast<char>(0x80 | (syllable & 0x3F))};
  }
  for (const std::string& address :
       {std::string("\u0301한글.kr"), std::string("한글☃.kr"), std::string("한 글.kr"), longLabel + ".kr"}) {
    auto refused = run("server-save", "", "ok", address, "vanilla");
    ASSERT_FALSE(refused) << address;
    EXPECT_TRUE(
        refused.error().text.starts_with("서버 이름과 주소를 확인해 주세요. 예: play.example.com:25565 "))
        << refused.error().text;
    // Accepts either wording, since these addresses do not all fail at the same check.
    EXPECT_TRUE(refused.error().text.contains("도메인") || refused.error().text.contains("호스트 이름"))
        << refused.error().text;
  }
  // Still the one server saved at the start, so none of the refused names was written.
  EXPECT_EQ(servers(paths)->size(), 1u);
}

TEST(ServerAddressParts, SplitIntoHostAndTheWrittenPort) {
  // The port stays empty when none is written, rather than becoming 25565. The last field is true
  // for IP addresses, IPv4 and IPv6 alike, and false for host names.
  EXPECT_EQ(splitServerAddress("play.example.com"),
            (serverHostPort{"play.example.com", std::nullopt, false}));
  EXPECT_EQ(splitServerAddress("play.example.com:25570"), (serverHostPort{"play.example.com", 25570, false}));
  EXPECT_EQ(splitServerAddress("10.0.0.2:1"), (serverHostPort{"10.0.0.2", 1, true}));
  EXPECT_EQ(splitServerAddress("::1"), (serverHostPort{"::1", std::nullopt, true}));
  // The brackets are dropped from the host, so code that joins host and port again has to put them
  // back for IPv6.
  EXPECT_EQ(splitServerAddress("[2001:db8::1]:25565"), (serverHostPort{"2001:db8::1", 25565, true}));
  // An invalid port gives no result at all, not a host without a port.
  EXPECT_EQ(splitServerAddress("play.example.com:0"), std::nullopt);
}

TEST_F(Servers, AHundredIsTheLimitForAddingNotForEditing) {
  std::vector<savedServer> full;
  // Written straight to the file with known ids, id0 to id99, so that an edit can name one without
  // reading the list first.
  for (int i = 0; i < 100; ++i) full.push_back({"id" + std::to_string(i), "s", "localhost", "vanilla"});
  ASSERT_TRUE(writeJSON(paths.serversFile(), full));
  auto refused = run("server-save", "", "new", "localhost", "vanilla");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "서버는 최대 100개까지 저장할 수 있어요.");
  // An edit leaves the count at 100, so the limit must not be applied to it.
  EXPECT_TRUE(run("server-save", "id50", "edited", "localhost", "vanilla"));
  EXPECT_EQ((*servers(paths))[50].Name, "edited");
}

TEST_F(Servers, AServerToJoinIsCheckedAgainAndItsProfileFound) {
  // None of these could come from a save as they stand: performance would be stored as client, and
  // the other two would be refused. They stand for a file edited by hand or a profile removed
  // since, which is why joining repeats the checks.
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
  // Neither refusal counted as a join.
  EXPECT_EQ(joins, 1);
}

TEST_F(Servers, ADamagedFileFailsEveryAction) {
  ASSERT_TRUE(atomicWrite(paths.serversFile(), "[{"));
  EXPECT_FALSE(servers(paths));
  EXPECT_FALSE(run("server-save", "", "ok", "localhost", "vanilla"));
  // A save has to read the list before it writes. If it took the damaged file for an empty list,
  // it would replace whatever the player could still recover from it.
  EXPECT_EQ(*readFile(paths.serversFile()), "[{");
}

}  // namespace
}  // namespace kestro
