// What the launcher keeps about playing beyond one run of itself: each profile's play time, and
// the game that runs now, so that a launcher started while it runs knows it again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/child_process.h"
#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"

namespace kestro {

struct playTimeRecord {
  long long Seconds = 0;   // every game of the profile together
  timePoint LastPlayed{};  // when the last game ended

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("seconds", &playTimeRecord::Seconds),
                      jsonField("lastPlayed", &playTimeRecord::LastPlayed)};
  }
};

// The profile's play time; nullopt before its first game, and for a file that cannot be read,
// which the next game then leaves alone.
std::optional<playTimeRecord> readPlayTime(const dataPaths& paths, std::string_view profileID);

// Adds one game, from its launch to its end, to the profile's play time.
status addPlayTime(const dataPaths& paths, std::string_view profileID, timePoint launched, timePoint ended);

struct runningGameRecord {
  std::string Profile;
  long long PID = 0;
  unsigned long long Started = 0;  // the process's start as the system counts it
  timePoint LaunchTime{};          // when the launcher started it: the play time counts from here

  processIdentity identity() const { return processIdentity{PID, Started}; }

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("profile", &runningGameRecord::Profile),
                      jsonField("pid", &runningGameRecord::PID),
                      jsonField("started", &runningGameRecord::Started),
                      jsonField("launchTime", &runningGameRecord::LaunchTime)};
  }
};

status recordRunningGame(const dataPaths& paths, const runningGameRecord& record);
// nullopt when no game was left running, or the record is not one this launcher wrote.
std::optional<runningGameRecord> readRunningGame(const dataPaths& paths);
void forgetRunningGame(const dataPaths& paths);

// The end of a game, whoever watched it: its time joins the profile's and its record goes.
void recordGameEnd(const dataPaths& paths, std::string_view profileID, timePoint launched);

}  // namespace kestro
