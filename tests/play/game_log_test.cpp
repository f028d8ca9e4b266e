#include "play/game_log.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>

#include "base/files.h"
#include "base/utf8_path.h"
#include "play/crash_analysis.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

std::string gzipped(std::string_view text) {
  z_stream deflater{};
  EXPECT_EQ(deflateInit2(&deflater, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&deflater, text.size()) + 64, '\0');
  deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  deflater.avail_in = static_cast<uInt>(text.size());
  deflater.next_out = reinterpret_cast<Bytef*>(out.data());
  deflater.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&deflater, Z_FINISH), Z_STREAM_END);
  out.resize(deflater.total_out);
  deflateEnd(&deflater);
  return out;
}

// A log of many events of different lengths, some with a stack trace under them.
std::string manyEvents(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "[12:00:" + std::to_string(10 + i % 50) + "] [Render thread/" + (i % 7 == 0 ? "ERROR" : "INFO") +
            "]: event " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 97), 'x') + "\n";
    if (i % 7 == 0)
      text += "java.lang.IllegalStateException: number " + std::to_string(i) + "\n\tat a.b.C.d(C.java:1)\n";
  }
  return text;
}

// The rows of a whole log, read range after range; every range checked on the way.
std::vector<gameLogRow> readAll(const fs::path& game, std::string_view name, std::uint64_t limit) {
  std::vector<gameLogRow> rows;
  std::uint64_t offset = 0;
  for (int guard = 0; guard < 100000; ++guard) {
    auto range = readGameLog(game, name, offset, false, limit);
    EXPECT_TRUE(range) << (range ? "" : range.error().text);
    if (!range) break;
    EXPECT_EQ(range->Offset, offset);
    EXPECT_LE(range->Next - range->Offset, limit);
    for (auto& row : range->Rows) {
      if (row.Continued && !rows.empty())
        rows.back().Text += "\n" + row.Text;
      else
        rows.push_back(std::move(row));
    }
    if (!range->More) break;
    EXPECT_GT(range->Next, offset) << "a range must move on";
    offset = range->Next;
  }
  return rows;
}

// Two runs of the same start, one in each layout: the same events in the same order (their
// threads and timings differ from run to run).
TEST(GameLogRows, PlainAndXMLLayoutsOfTheSameStartGiveTheSameEvents) {
  auto plain = parseLogRows(fixtureLog("vanilla-1.21.5-startup.text.log"));
  auto xml = parseLogRows(fixtureLog("vanilla-1.21.5-startup.xml.log"));
  ASSERT_EQ(plain.size(), 25u);
  ASSERT_EQ(xml.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(xml[i].Level, plain[i].Level) << i;
    EXPECT_EQ(xml[i].Thread.substr(0, 6), plain[i].Thread.substr(0, 6)) << i;
    EXPECT_EQ(xml[i].Text.substr(0, 20), plain[i].Text.substr(0, 20)) << i;
    EXPECT_EQ(xml[i].Time.size(), 8u) << i;
  }
  EXPECT_EQ(xml[2].Text, "Setting user: Ryexandrite");
  EXPECT_EQ(xml[2].Thread, "Render thread");
  EXPECT_EQ(plain[0], (gameLogRow{"INFO", "12:50:56", "Datafixer Bootstrap",
                                  "263 Datafixer optimizations took 908 milliseconds"}));
}

TEST(GameLogRows, HeadsOfEachLayoutAndLinesThatBelongToTheRowAbove) {
  struct {
    std::string_view text;
    std::vector<gameLogRow> rows;
  } cases[] = {
      {"[07May2024 12:00:00.123] [main/DEBUG] [cpw.mods.modlauncher.TransformStore/MODLAUNCHER]: Adding "
       "transformer\n",
       {{"DEBUG", "07May2024 12:00:00.123", "main", "Adding transformer"}}},
      {"[12:00:00] [main/INFO] (FabricLoader/Mixin) Loaded Fabric Loader 0.16.10\n",
       {{"INFO", "12:00:00", "main", "Loaded Fabric Loader 0.16.10"}}},
      {"[main/WARN]: Found a mod without a version\n",
       {{"WARN", "", "main", "Found a mod without a version"}}},
      {"[12:00:00] [Worker-Main-1/ERROR]: Failed\r\njava.lang.NullPointerException\r\n\tat "
       "a.B.c(B.java:1)\r\n[12:00:01] [Server thread/FATAL]: Gone\n",
       {{"ERROR", "12:00:00", "Worker-Main-1",
         "Failed\njava.lang.NullPointerException\n\tat a.B.c(B.java:1)"},
        {"FATAL", "12:00:01", "Server thread", "Gone"}}},
      // A range that begins inside a stack trace: its first lines continue an earlier row.
      {"\tat a.B.c(B.java:1)\n\t... 20 more\n[12:00:02] [main/INFO]: Next\n",
       {{"", "", "", "\tat a.B.c(B.java:1)\n\t... 20 more", true}, {"INFO", "12:00:02", "main", "Next"}}},
      // What the game prints outside log4j stands as a row without a level.
      {"Picked up JAVA_TOOL_OPTIONS: -Dfile.encoding=UTF-8\n",
       {{"", "", "", "Picked up JAVA_TOOL_OPTIONS: -Dfile.encoding=UTF-8", true}}},
      {"  <log4j:Event logger=\"fqq\" timestamp=\"1745005150596\" level=\"WARN\" thread=\"Render "
       "&quot;main&quot;\">\n"
       "    <log4j:Message><![CDATA[Two\nlines with ]]]]><![CDATA[> inside]]></log4j:Message>\n"
       "    <log4j:Throwable><![CDATA[java.lang.Error: boom\n\tat x.Y.z(Y.java:2)\n]]></log4j:Throwable>\n"
       "  </log4j:Event>\n",
       {{"WARN", "", "Render \"main\"",
         "Two\nlines with ]]> inside\njava.lang.Error: boom\n\tat x.Y.z(Y.java:2)"}}},
      // Every row is redacted.
      {"[12:00:00] [main/INFO]: Loading from C:\\Users\\jane\\mods with --accessToken abc123\n",
       {{"INFO", "12:00:00", "main", "Loading from C:\\Users\\<사용자>\\mods with --accessToken <숨김>"}}},
  };
  for (auto& c : cases) {
    auto rows = parseLogRows(c.text);
    // The XML event's time depends on the local zone; it is checked above.
    for (auto& row : rows)
      if (c.text.find("<log4j") != std::string_view::npos) row.Time.clear();
    EXPECT_EQ(rows, c.rows) << c.text;
  }
}

class GameLogFiles : public ::testing::Test {
 protected:
  testFolder folder;
  fs::path game = folder.path() / "instances" / "client";
};

TEST_F(GameLogFiles, RangesStayUnderTheCapEndAtLineBoundariesAndContinue) {
  const std::string text = manyEvents(10000);
  ASSERT_GT(text.size(), 3 * logRangeLimit);
  writeBytes(game / "kestro-launch.log", text);
  const auto whole = parseLogRows(text);
  for (std::uint64_t limit : {logRangeLimit, std::uint64_t{4096}, std::uint64_t{1000}}) {
    EXPECT_TRUE(readAll(game, launchLogName, limit) == whole) << limit;
  }
  // Every range but the last ends right after a line feed.
  std::uint64_t offset = 0;
  for (;;) {
    auto range = readGameLog(game, launchLogName, offset, false, 4096);
    ASSERT_TRUE(range);
    if (!range->More) {
      EXPECT_EQ(range->Next, text.size());
      break;
    }
    EXPECT_EQ(text[range->Next - 1], '\n');
    offset = range->Next;
  }
  // A cap asked above the launcher's own is the launcher's own.
  auto range = readGameLog(game, launchLogName, 0, false, 10 * logRangeLimit);
  ASSERT_TRUE(range);
  EXPECT_LE(range->Next, logRangeLimit);
  EXPECT_TRUE(range->More);
}

TEST_F(GameLogFiles, ACompressedLogReadsLikeItsText) {
  const std::string text = manyEvents(5000);
  writeBytes(game / "logs" / "2026-12-30-1.log.gz", gzipped(text));
  EXPECT_TRUE(readAll(game, "logs/2026-12-30-1.log.gz", logRangeLimit) == parseLogRows(text));
  EXPECT_TRUE(readAll(game, "logs/2026-12-30-1.log.gz", 5000) == parseLogRows(text));

  writeBytes(game / "logs" / "broken.log.gz", "this is not gzip\n");
  auto broken = readGameLog(game, "logs/broken.log.gz", 0, false);
  EXPECT_FALSE(broken);
}

// However far a request asks into a compressed log, no more than compressedLogLimit bytes of its
// text are inflated for it.
TEST_F(GameLogFiles, ACompressedLogIsReadNoFurtherThanItsLimit) {
  const std::string line = "[12:00:00] [Render thread/INFO]: the same line again and again\n";
  std::string text;
  text.reserve(compressedLogLimit + 2 * line.size() * 1000);
  while (text.size() < compressedLogLimit + line.size() * 1000) text += line;
  writeBytes(game / "logs" / "huge.log.gz", gzipped(text));
  auto nearTheEnd = readGameLog(game, "logs/huge.log.gz", compressedLogLimit - 10 * line.size(), false);
  ASSERT_TRUE(nearTheEnd) << nearTheEnd.error().text;
  EXPECT_TRUE(nearTheEnd->Truncated);
  EXPECT_FALSE(nearTheEnd->More);
  EXPECT_LE(nearTheEnd->Next, compressedLogLimit);
  EXPECT_GE(nearTheEnd->Rows.size(), 9u);
  auto past = readGameLog(game, "logs/huge.log.gz", compressedLogLimit + 100, false);
  ASSERT_TRUE(past);
  EXPECT_TRUE(past->Rows.empty());
  EXPECT_FALSE(past->More);
  auto start = readGameLog(game, "logs/huge.log.gz", 0, false);
  ASSERT_TRUE(start);
  EXPECT_FALSE(start->Truncated);
  EXPECT_TRUE(start->More);
}

TEST_F(GameLogFiles, XMLRangesHoldWholeEvents) {
  const std::string text = fixtureLog("vanilla-1.21.5-startup.xml.log");
  writeBytes(game / "logs" / "latest.log", text);
  auto rows = readAll(game, "logs/latest.log", 700);
  EXPECT_EQ(rows, parseLogRows(text));
  EXPECT_EQ(rows.size(), 25u);
}

TEST_F(GameLogFiles, AGrowingLogKeepsItsUnfinishedLineAndEventForLater) {
  writeBytes(game / "kestro-launch.log", "[12:00:00] [main/INFO]: one\n[12:00:01] [main/INFO]: tw");
  auto growing = readGameLog(game, launchLogName, 0, true);
  ASSERT_TRUE(growing);
  EXPECT_EQ(growing->Rows, (std::vector<gameLogRow>{{"INFO", "12:00:00", "main", "one"}}));
  EXPECT_EQ(growing->Next, 28u);
  EXPECT_FALSE(growing->More);
  auto nothingYet = readGameLog(game, launchLogName, growing->Next, true);
  ASSERT_TRUE(nothingYet);
  EXPECT_TRUE(nothingYet->Rows.empty());
  EXPECT_EQ(nothingYet->Next, growing->Next);
  // Once the game has ended, the last line is served as it stands.
  auto ended = readGameLog(game, launchLogName, growing->Next, false);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->Rows, (std::vector<gameLogRow>{{"INFO", "12:00:01", "main", "tw"}}));

  const std::string event =
      "<log4j:Event logger=\"a\" timestamp=\"1\" level=\"INFO\" thread=\"main\">\n"
      "  <log4j:Message><![CDATA[first]]></log4j:Message>\n</log4j:Event>\n";
  writeBytes(game / "logs" / "latest.log",
             event + "<log4j:Event logger=\"a\" timestamp=\"2\" level=\"WARN\" thread=\"main\">\n");
  auto xml = readGameLog(game, "logs/latest.log", 0, true);
  ASSERT_TRUE(xml);
  ASSERT_EQ(xml->Rows.size(), 1u);
  EXPECT_EQ(xml->Rows[0].Text, "first");
  EXPECT_EQ(xml->Next, event.size());

  // A launch log emptied by a new run starts again from its beginning.
  writeBytes(game / "kestro-launch.log", "[12:00:00] [main/INFO]: new run\n");
  auto restarted = readGameLog(game, launchLogName, 5000, true);
  ASSERT_TRUE(restarted);
  EXPECT_EQ(restarted->Offset, 0u);
  ASSERT_EQ(restarted->Rows.size(), 1u);
  EXPECT_EQ(restarted->Rows[0].Text, "new run");
}

TEST_F(GameLogFiles, TheListingNamesEveryLogAndNothingElseIsRead) {
  writeBytes(game / "kestro-launch.log", "now\n");
  writeBytes(game / "logs" / "latest.log", "latest\n");
  writeBytes(game / "logs" / "2026-12-29-1.log.gz", gzipped("old\n"));
  writeBytes(game / "logs" / "notes.txt", "not a log\n");
  writeBytes(game / "logs" / "debug.log", "debug\n");
  writeBytes(folder.path() / "secret.log", "outside\n");
  fs::create_directories(game / "logs" / "folder.log");
  if (symbolicLinksWork()) makeTestLink(folder.path() / "secret.log", game / "logs" / "link.log");
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(game / "logs" / "latest.log", now);
  fs::last_write_time(game / "logs" / "debug.log", now - std::chrono::hours(1));
  fs::last_write_time(game / "logs" / "2026-12-29-1.log.gz", now - std::chrono::hours(48));

  auto listed = listGameLogs(game);
  ASSERT_TRUE(listed);
  std::vector<std::string> names;
  for (const auto& log : *listed) names.push_back(log.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"kestro-launch.log", "logs/latest.log", "logs/debug.log",
                                             "logs/2026-12-29-1.log.gz"}));
  EXPECT_TRUE(listed->back().Compressed);

  for (std::string_view name :
       {"logs/link.log", "logs/notes.txt", "../../secret.log", "logs/../../../secret.log", "logs\\latest.log",
        "/etc/passwd", "logs/folder.log", "", "kestro-launch.previous.log", "LOGS/latest.log",
        "logs//latest.log"}) {
    auto refused = readGameLog(game, name, 0, false);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().text, "이 프로필에 그런 로그가 없어요.") << name;
  }
  EXPECT_TRUE(listGameLogs(folder.path() / "missing")->empty());
}

TEST_F(GameLogFiles, ANewRunKeepsThePreviousLaunchLog) {
  writeBytes(game / "kestro-launch.log", "[12:00:00] [main/INFO]: the last run\n");
  ASSERT_TRUE(keepPreviousLaunchLog(game));
  EXPECT_FALSE(fs::exists(game / "kestro-launch.log"));
  auto previous = readGameLog(game, previousLaunchLogName, 0, false);
  ASSERT_TRUE(previous);
  ASSERT_EQ(previous->Rows.size(), 1u);
  EXPECT_EQ(previous->Rows[0].Text, "the last run");
  // An empty or missing launch log leaves the kept one alone.
  writeBytes(game / "kestro-launch.log", "");
  ASSERT_TRUE(keepPreviousLaunchLog(game));
  ASSERT_TRUE(keepPreviousLaunchLog(folder.path() / "missing"));
  EXPECT_EQ(fileContent(game / "kestro-launch.previous.log"), "[12:00:00] [main/INFO]: the last run\n");
}

}  // namespace
}  // namespace kestro
