#include "play/play_records.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "base/files.h"
#include "test_folder.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

timePoint playMoment(std::string_view text) { return parseRFC3339(text).value(); }

// Each game adds its length; a clock set back adds nothing rather than taking time away; the
// last played time is always the newest game's end.
TEST(PlayTime, EachGameAddsItsLengthToTheProfilesTotal) {
  testFolder folder;
  const dataPaths paths{folder.path(), folder.path() / "official"};
  EXPECT_FALSE(readPlayTime(paths, "vanilla"));
  struct game {
    std::string launched;
    std::string ended;
    long long total;
  };
  for (const game& played : {game{"2026-12-30T10:00:00Z", "2026-12-30T11:30:00Z", 5400},
                             game{"2026-12-31T20:00:00Z", "2026-12-31T20:00:42.7Z", 5442},
                             game{"2026-12-31T21:00:00Z", "2026-12-31T20:59:00Z", 5442}}) {
    SCOPED_TRACE(played.launched);
    ASSERT_TRUE(addPlayTime(paths, "vanilla", playMoment(played.launched), playMoment(played.ended)));
    auto record = readPlayTime(paths, "vanilla");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Seconds, played.total);
    EXPECT_EQ(record->LastPlayed, std::chrono::floor<std::chrono::seconds>(playMoment(played.ended)));
  }
  EXPECT_FALSE(readPlayTime(paths, "fabric"));
}

// A play time file that cannot be read holds time nobody can count any more; the next game
// leaves it as it is instead of starting the total again from that game alone.
TEST(PlayTime, AFileThatCannotBeReadIsKeptAsItIs) {
  testFolder folder;
  const dataPaths paths{folder.path(), folder.path() / "official"};
  fs::create_directories(paths.playTimePath("vanilla").parent_path());
  std::ofstream(paths.playTimePath("vanilla")) << "{\"seconds\": \"many\"";
  EXPECT_FALSE(
      addPlayTime(paths, "vanilla", playMoment("2026-12-31T20:00:00Z"), playMoment("2026-12-31T21:00:00Z")));
  EXPECT_EQ(fileContent(paths.playTimePath("vanilla")), "{\"seconds\": \"many\"");
  EXPECT_FALSE(readPlayTime(paths, "vanilla"));
}

// The record of the game left running names a folder; only an id that could be a profile's and
// a real process id are taken from it, and its end removes it.
TEST(RunningGame, OnlyARecordWithASafeProfileAndAProcessIdIsRead) {
  testFolder folder;
  const dataPaths paths{folder.path(), folder.path() / "official"};
  EXPECT_FALSE(readRunningGame(paths));
  const runningGameRecord good{"vanilla", 4242, 987654321, playMoment("2026-12-31T20:00:00Z")};
  ASSERT_TRUE(recordRunningGame(paths, good));
  auto read = readRunningGame(paths);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->identity(), (processIdentity{4242, 987654321}));
  EXPECT_EQ(read->LaunchTime, good.LaunchTime);
  for (const runningGameRecord& bad :
       {runningGameRecord{"../escape", 4242, 1, {}}, runningGameRecord{"vanilla", 0, 1, {}}}) {
    ASSERT_TRUE(recordRunningGame(paths, bad));
    EXPECT_FALSE(readRunningGame(paths)) << bad.Profile << " " << bad.PID;
  }
  recordGameEnd(paths, "vanilla", playMoment("2026-12-31T20:00:00Z"));
  EXPECT_FALSE(fs::exists(paths.runningGameFile()));
  EXPECT_TRUE(readPlayTime(paths, "vanilla"));
}

}  // namespace
}  // namespace kestro
