#include "play/play_records.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "base/files.h"
#include "base/patterns.h"

namespace kestro {

std::optional<playTimeRecord> readPlayTime(const dataPaths& paths, std::string_view profileID) {
  playTimeRecord record;
  if (!readJSON(paths.playTimePath(profileID), record)) return std::nullopt;
  return record;
}

status addPlayTime(const dataPaths& paths, std::string_view profileID, timePoint launched, timePoint ended) {
  const auto file = paths.playTimePath(profileID);
  playTimeRecord record;
  if (auto read = readJSON(file, record); !read) {
    // A file that is there but unreadable holds time we cannot count; it is kept as it is
    // rather than replaced by this one game alone.
    if (!read.error().is(errorKind::notFound)) return read;
    record = playTimeRecord{};
  }
  // A clock set back during the game gives no time rather than negative time.
  const auto played = std::chrono::duration_cast<std::chrono::seconds>(ended - launched).count();
  record.Seconds += played > 0 ? played : 0;
  record.LastPlayed = std::chrono::floor<std::chrono::seconds>(ended);
  if (auto made = createPrivateDirectories(file.parent_path()); !made) return made;
  return writeJSON(file, record);
}

status recordRunningGame(const dataPaths& paths, const runningGameRecord& record) {
  return writeJSON(paths.runningGameFile(), record);
}

std::optional<runningGameRecord> readRunningGame(const dataPaths& paths) {
  runningGameRecord record;
  if (!readJSON(paths.runningGameFile(), record)) return std::nullopt;
  // The profile id becomes a folder name; the file is ours, but a file is not trusted for that.
  if (!isSafeToken(record.Profile) || record.PID <= 0) return std::nullopt;
  return record;
}

void forgetRunningGame(const dataPaths& paths) {
  std::error_code ignored;
  std::filesystem::remove(paths.runningGameFile(), ignored);
}

void recordGameEnd(const dataPaths& paths, std::string_view profileID, timePoint launched) {
  // Neither write decides how the job ends: the game has ended either way.
  (void)addPlayTime(paths, profileID, launched, std::chrono::system_clock::now());
  forgetRunningGame(paths);
}

}  // namespace kestro
