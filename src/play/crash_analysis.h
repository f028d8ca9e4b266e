// What went wrong when a game ended with an error: the ends of the game's logs are searched for a
// few well-known failure signatures, which give one likely cause, one suggestion and, where mods
// are to blame, the ids of the mods the logs name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"
#include "play/crash_findings.h"
#include "play/launch_record.h"

namespace kestro {

struct crashReport {
  std::string Cause;
  std::string Suggestion;
  std::vector<std::string> Mods;  // lower case, in order of first mention, at most maxCrashMods
  std::string Source;             // the labels of the logs that were read, joined with " · "
  timePoint Time{};
  // What each log shows went wrong, most certain first; a report saved before findings existed
  // reads with none.
  std::vector<crashFinding> Findings;
  // The logs show the game shut down as asked: there was no crash to explain.
  bool Clean = false;
  // What differs from the last launch that ended normally, when there is a record of one.
  std::optional<launchChanges> Changes;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("cause", &crashReport::Cause),
                      jsonField("suggestion", &crashReport::Suggestion),
                      jsonField("mods", &crashReport::Mods, omitEmpty),
                      jsonField("source", &crashReport::Source),
                      jsonField("time", &crashReport::Time),
                      jsonField("findings", &crashReport::Findings, omitEmpty),
                      jsonField("clean", &crashReport::Clean, omitEmpty),
                      jsonField("changes", &crashReport::Changes, omitEmpty)};
  }
};

// The profile's launch log in its game folder: the game's own output from its first line, which is
// all there is to read when it fails before it writes logs of its own.
inline constexpr std::string_view launchLogName = "kestro-launch.log";

// Only the end of a log matters for why the game stopped, and a runaway log can be gigabytes.
inline constexpr std::uint64_t logTailLimit = 393216;  // 384 KiB
inline constexpr std::size_t maxCrashMods = 8;

// The last logTailLimit bytes of a regular file (links are not followed), as raw bytes that may
// start in the middle of a line. Nothing when the file is missing, not a regular file, modified
// before earliest, empty or unreadable.
std::optional<std::string> readLogTail(const std::filesystem::path& file, std::optional<timePoint> earliest);

// The report for log text; source is the joined labels of the logs the text came from. Time is
// the moment of the analysis. The findings read the text as one log labelled source.
crashReport analyzeCrash(std::string_view text, std::string_view source);

// The report for the logs in the order read. Cause, suggestion, mods and source come from the
// game's logs as before; the JVM's crash logs (hsErrLabelPrefix) add findings only. The jars
// name the mods behind classes and mixin configs.
crashReport analyzeCrashLogs(const std::vector<crashLog>& logs, const std::vector<modJarInfo>& jars);

// The JVM writes "hs_err_pid<pid>.log" into the game folder when the process itself crashes.
inline constexpr std::string_view hsErrLabelPrefix = "hs_err_pid";

// Reads the profile's launch log, the game's latest.log, its newest crash report and the
// newest JVM crash log, each only when modified at or after earliest (any age without it), and
// analyses what it found with the mods folder's JARs. Nothing when no log was found.
std::optional<crashReport> diagnose(const dataPaths& paths, std::string_view profileID,
                                    std::optional<timePoint> earliest);

// "crash-read": the saved report of the profile, or JSON null when there is none or it cannot
// be decoded.
result<jsonValue> crashReadReply(const dataPaths& paths, std::string_view profileID);

// "crash-analyze": a fresh report over the profile's logs of any age; it is not saved. The
// caller refuses first while a job of the profile runs.
result<jsonValue> crashAnalyzeReply(const dataPaths& paths, std::string_view profileID);
// The same with the changes since the profile's last good launch.
result<jsonValue> crashAnalyzeReply(const dataPaths& paths, const profile& p);

}  // namespace kestro
