/*
 * Checks how a profile's logs are listed and read, by handing requests straight to the launcher's
 * handler over a temporary data folder. The tests write files there first, then ask for them by
 * profile id and log name. A long log is read by passing each answer's "next" back as the
 * following offset until "more" is false.
 */
#include "app/game_log_routes.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "test_folder.h"
#include "test_launcher.h"

namespace kestro {
namespace {

class GameLogRoutes : public ::testing::Test {
 protected:
  serverResponse get(std::string path, headerList query) {
    auto request = test.request("GET", std::move(path));
    request.query = std::move(query);
    return test.handler->handle(request);
  }

  // Declared before the launcher, which is built from its path and so must also be destroyed
  // first.
  testFolder data;
  testLauncher test{data.path()};
};

TEST_F(GameLogRoutes, TheLogIsServedInCappedRangesThatContinue) {
  std::string text;
  // Each line is 51 bytes plus its number's digits, 1,108,890 bytes in all, so at least five
  // ranges of 256 KiB are needed.
  for (int i = 0; i < 20000; ++i)
    text += "[12:00:00] [main/INFO]: line " + std::to_string(i) + " with C:\\Users\\jane\\x\n";
  writeBytes(data.path() / "instances" / "vanilla" / "kestro-launch.log", text);

  auto listed = get("/api/logs", {{"id", "vanilla"}});
  ASSERT_EQ(listed.status, 200) << listed.body;
  EXPECT_EQ(parseJSON(listed.body)->at("logs").at(0).at("name"), "kestro-launch.log");

  std::uint64_t offset = 0;
  int rows = 0;
  for (bool more = true; more;) {
    auto response = get(
        "/api/log", {{"id", "vanilla"}, {"name", "kestro-launch.log"}, {"offset", std::to_string(offset)}});
    ASSERT_EQ(response.status, 200) << response.body;
    auto range = *parseJSON(response.body);
    EXPECT_EQ(range.at("offset"), offset);
    EXPECT_LE(range.at("next").get<std::uint64_t>() - offset, 256u * 1024);
    for (const auto& row : range.at("rows")) {
      // The count runs on across ranges, so a line lost, repeated or cut at a boundary shows up as
      // a wrong number.
      EXPECT_EQ(row.at("text"), "line " + std::to_string(rows) + " with C:\\Users\\<사용자>\\x");
      ++rows;
    }
    EXPECT_FALSE(range.at("growing").get<bool>());
    more = range.at("more").get<bool>();
    offset = range.at("next").get<std::uint64_t>();
  }
  EXPECT_EQ(rows, 20000);
  // Offsets count bytes of the file, not of the shortened and masked rows.
  EXPECT_EQ(offset, text.size());
}

TEST_F(GameLogRoutes, ABadOffsetOrANameOutsideTheListingIsRefused) {
  writeBytes(data.path() / "instances" / "vanilla" / "kestro-launch.log", "x\n");
  // Gives "../../profiles.json" a real target, so its refusal cannot come from the file being
  // absent.
  writeBytes(data.path() / "profiles.json", "[]\n");
  struct {
    headerList query;
    std::string_view error;
  } cases[] = {
      {{{"id", "vanilla"}, {"name", "kestro-launch.log"}, {"offset", "-1"}}, "로그 위치가 올바르지 않아요."},
      {{{"id", "vanilla"}, {"name", "kestro-launch.log"}, {"offset", "12abc"}},
       "로그 위치가 올바르지 않아요."},
      {{{"id", "vanilla"}, {"name", "../../profiles.json"}}, "이 프로필에 그런 로그가 없어요."},
      {{{"id", "vanilla"}, {"name", "logs/latest.log"}}, "이 프로필에 그런 로그가 없어요."},
      {{{"id", "nobody"}, {"name", "kestro-launch.log"}}, "프로필을 찾지 못했습니다."},
  };
  for (const auto& c : cases) {
    auto response = get("/api/log", c.query);
    EXPECT_EQ(response.status, 400) << c.error;
    EXPECT_EQ(parseJSON(response.body)->at("error"), c.error);
  }
}

}  // namespace
}  // namespace kestro
