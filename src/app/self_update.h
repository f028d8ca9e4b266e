// The launcher's side of self-update: what the last check offered, the once-a-day memory in the
// data directory, and the installer that upgrades the launcher once it has closed.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "net/update_feed.h"

namespace kestro {

// A check runs by itself at start at most this often; the player may ask at any time.
inline constexpr auto updateCheckInterval = std::chrono::hours(24);

// The file in the data directory that remembers when the feed was last asked.
std::filesystem::path updateCheckFile(const std::filesystem::path& dataDir);
// True unless a check was recorded less than updateCheckInterval before now (a record from the
// future, a clock set back, counts as none).
bool updateCheckDue(const std::filesystem::path& dataDir, timePoint now);
status recordUpdateCheck(const std::filesystem::path& dataDir, timePoint now);

// The folder in the data directory the installer is downloaded into.
std::filesystem::path updateDownloadFolder(const std::filesystem::path& dataDir);

// Removes the downloaded installers of this version and older ones from the download folder:
// once the upgraded launcher runs, they are done with. Failures are silent; the next start tries
// again.
void removeFinishedInstallers(const std::filesystem::path& dataDir, std::string_view currentVersion);

// The arguments the downloaded installer runs with: silently, after the process with this id
// (the launcher) has ended, starting the upgraded launcher when it is done.
std::vector<std::string> installerArguments(unsigned long launcherProcessId);

// Shared between requests and the start-up check; its own lock, held only briefly.
class updateState {
 public:
  std::optional<updateOffer> offer() const;
  void setOffer(std::optional<updateOffer> offer);
  // The downloaded installer that runs once the launcher has closed.
  std::optional<std::filesystem::path> pendingInstaller() const;
  void setPendingInstaller(std::filesystem::path installer);

  // Asks the feed of source now and keeps what it offers; the attempt is remembered in dataDir
  // for the once-a-day rule whatever its outcome, so a failing feed is not asked at every start.
  // A failed or refused check, or one that finds nothing newer, leaves an earlier offer as it
  // was. The value is the sentence for the player. Takes no lock of the launcher's.
  result<std::string> check(httpClient& client, const jobContext& context, const updateSource& source,
                            const std::filesystem::path& dataDir);

  // The page's view: {"available": {"notes", "version"} or null, "current", "enabled"}.
  jsonValue view(std::string_view currentVersion, bool enabled) const;

 private:
  mutable std::mutex mu_;
  std::optional<updateOffer> offer_;
  std::optional<std::filesystem::path> pending_;
};

}  // namespace kestro
