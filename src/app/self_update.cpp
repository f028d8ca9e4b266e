/*
 * Keeps self-update state in two places: the time of the last check in a JSON file, which survives
 * restarts, and the current offer and pending installer in memory behind one mutex. A check asks
 * the feed without holding that mutex, records the attempt, and only then stores an offer for the
 * page's view to show. Installers left in the download folder are cleared by comparing the version
 * in their names with the running one.
 */
#include "app/self_update.h"

#include "base/file_removal.h"
#include "base/files.h"
#include "base/program.h"
#include "base/utf8_path.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

struct updateCheckRecord {
  timePoint Checked{};

  static constexpr auto jsonFields() { return std::tuple{jsonField("checked", &updateCheckRecord::Checked)}; }
};

}  // namespace

fs::path updateCheckFile(const fs::path& dataDir) { return dataDir / "kestro-update-check.json"; }

fs::path updateDownloadFolder(const fs::path& dataDir) { return dataDir / "updates"; }

bool updateCheckDue(const fs::path& dataDir, timePoint now) {
  updateCheckRecord record;
  // A record that cannot be read makes the check due.
  if (!readJSON(updateCheckFile(dataDir), record)) return true;
  // A future time is tested first: its difference would be negative and hold checks back until the
  // clock caught up. Exactly 24 hours counts as due.
  return record.Checked > now || now - record.Checked >= updateCheckInterval;
}

status recordUpdateCheck(const fs::path& dataDir, timePoint now) {
  return writeJSON(updateCheckFile(dataDir), updateCheckRecord{now});
}

void removeFinishedInstallers(const fs::path& dataDir, std::string_view currentVersion) {
  constexpr std::string_view prefix = "kestro-launcher-setup-", suffix = ".exe";
  std::error_code code;
  // With code passed, a folder that cannot be opened gives an empty loop instead of an exception.
  for (const auto& entry : fs::directory_iterator(updateDownloadFolder(dataDir), code)) {
    std::string name = utf8Path(entry.path().filename());
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    std::string_view version(name);
    // For "kestro-launcher-setup-1.4.0.exe", 31 - 22 - 4 leaves the five characters "1.4.0".
    version = version.substr(prefix.size(), version.size() - prefix.size() - suffix.size());
    auto order = compareVersions(version, currentVersion);
    // A name without a comparable version stays, and so does a newer installer, which may still be
    // waiting to run.
    if (order && *order != std::strong_ordering::greater) (void)removeFile(entry.path());
  }
}

std::vector<std::string> installerArguments(unsigned long launcherProcessId) {
  return {"/S", "/WAITPID=" + std::to_string(launcherProcessId), "/RUN"};
}

std::optional<updateOffer> updateState::offer() const {
  std::lock_guard lock(mu_);
  return offer_;
}

void updateState::setOffer(std::optional<updateOffer> offer) {
  std::lock_guard lock(mu_);
  offer_ = std::move(offer);
}

std::optional<fs::path> updateState::pendingInstaller() const {
  std::lock_guard lock(mu_);
  return pending_;
}

void updateState::setPendingInstaller(fs::path installer) {
  std::lock_guard lock(mu_);
  pending_ = std::move(installer);
}

result<std::string> updateState::check(httpClient& client, const jobContext& context,
                                       const updateSource& source, const fs::path& dataDir) {
  auto answer = checkForUpdate(client, context, source, programVersion);
  (void)recordUpdateCheck(dataDir, std::chrono::system_clock::now());
  // The attempt is already recorded here, so a failure also counts towards the interval.
  if (!answer) return fail(answer.error());
  if (answer->offer) setOffer(std::move(answer->offer));
  return answer->message;
}

jsonValue updateState::view(std::string_view currentVersion, bool enabled) const {
  // Reads offer_ directly: calling offer() here would lock the non-recursive mutex twice.
  std::lock_guard lock(mu_);
  jsonValue available = nullptr;
  if (offer_) available = jsonValue{{"notes", offer_->notes}, {"version", offer_->version}};
  return jsonValue{{"available", std::move(available)}, {"current", currentVersion}, {"enabled", enabled}};
}

}  // namespace kestro
