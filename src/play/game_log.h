// The game's logs as the page's log view reads them: which logs a profile's game folder holds,
// and one log served in capped byte ranges from an offset, as rows with level, time and thread
// (log4j's plain layout and the XML layout newer versions write), each row redacted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace kestro {

// The launch log of the run before the current one, kept when a new run starts.
inline constexpr std::string_view previousLaunchLogName = "kestro-launch.previous.log";

// No answer carries more than this many bytes of a log, however large the log is.
inline constexpr std::uint64_t logRangeLimit = std::uint64_t{256} * 1024;
// A compressed log is read from its start for every range; past this many bytes of its text the
// rest is left unread, so no request inflates without end.
inline constexpr std::uint64_t compressedLogLimit = 64ull << 20;

struct gameLogFile {
  std::string Name;  // relative to the game folder, "/" separated: "kestro-launch.log", "logs/latest.log"
  std::uint64_t Size = 0;  // on disk (compressed for .gz)
  timePoint Modified{};
  bool Compressed = false;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("name", &gameLogFile::Name), jsonField("size", &gameLogFile::Size),
                      jsonField("modified", &gameLogFile::Modified),
                      jsonField("compressed", &gameLogFile::Compressed)};
  }
};

// One entry of the log: a log4j event with its level, time and thread, or text the game printed
// outside log4j. Lines that follow an event without a head of their own (a stack trace) belong
// to it. Continued marks a row whose head was in an earlier range, so the page joins it to the
// row before.
struct gameLogRow {
  std::string Level;  // as log4j writes it ("INFO", "WARN", "ERROR"…); empty outside log4j
  std::string Time;   // "12:00:00" as the log writes it; XML events in local time
  std::string Thread;
  std::string Text;
  bool Continued = false;

  bool operator==(const gameLogRow&) const = default;
  static constexpr auto jsonFields() {
    return std::tuple{
        jsonField("level", &gameLogRow::Level, omitEmpty), jsonField("time", &gameLogRow::Time, omitEmpty),
        jsonField("thread", &gameLogRow::Thread, omitEmpty), jsonField("text", &gameLogRow::Text),
        jsonField("continued", &gameLogRow::Continued, omitEmpty)};
  }
};

struct gameLogRange {
  std::string Name;
  std::uint64_t Offset = 0;
  std::uint64_t Next = 0;  // where the following range starts
  bool More = false;       // the log goes on past Next now; a growing log may go on later too
  bool Truncated = false;  // a compressed log whose rest lies past compressedLogLimit
  std::vector<gameLogRow> Rows{};

  static constexpr auto jsonFields() {
    return std::tuple{
        jsonField("name", &gameLogRange::Name),           jsonField("offset", &gameLogRange::Offset),
        jsonField("next", &gameLogRange::Next),           jsonField("more", &gameLogRange::More),
        jsonField("truncated", &gameLogRange::Truncated), jsonField("rows", &gameLogRange::Rows)};
  }
};

// The logs of a game folder: the launch log, the previous run's launch log, and the regular
// .log and .log.gz files of logs/ (links and odd names are left out), the newest first after
// the two launch logs. A missing folder has none.
result<std::vector<gameLogFile>> listGameLogs(const std::filesystem::path& gameDir);

// Up to limit bytes of the listed log name from offset (bytes of the text, also for .gz), cut
// after the last whole line or XML event where the range has one. growing says the game is still
// writing it: a last line without its line feed is then left for the next range.
result<gameLogRange> readGameLog(const std::filesystem::path& gameDir, std::string_view name,
                                 std::uint64_t offset, bool growing, std::uint64_t limit = logRangeLimit);

// The rows of a piece of log text that starts at a line boundary, redacted.
std::vector<gameLogRow> parseLogRows(std::string_view text);

// Renames the launch log of the last run to previousLaunchLogName before a new run empties it.
status keepPreviousLaunchLog(const std::filesystem::path& gameDir);

}  // namespace kestro
