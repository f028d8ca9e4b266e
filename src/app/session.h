// One copy of the launcher per data directory: a lock on the data directory, held for the
// process's whole life, says which process owns it; the session folder names the running copy's
// base URL, and a second start opens that copy's page instead of serving.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/folder_lock.h"

namespace kestro {

using urlOpener = std::function<status(const std::string& url)>;

inline constexpr auto sessionProbeTimeout = std::chrono::milliseconds(850);
inline constexpr auto sessionStartingWindow = std::chrono::seconds(3);
inline constexpr std::uint64_t sessionFileLimit = 4096;
// A copy that holds the data directory but has not answered for this long is not starting: it
// is on its way out, held up by a request that has not ended or by a game still running.
inline constexpr auto dataDirectoryPatience = std::chrono::seconds(3);
inline constexpr auto dataDirectoryRetryDelay = std::chrono::milliseconds(100);

inline constexpr std::string_view stillStoppingText =
    "Ulvo 클라이언트가 아직 종료 중이에요. 실행 중인 게임이 있으면 닫고 잠시 후 다시 실행해 주세요.";

std::filesystem::path sessionDirectory(const std::filesystem::path& dataDir);

// The file whose lock says which process owns the data directory.
std::filesystem::path dataDirectoryLockFile(const std::filesystem::path& dataDir);

// Settles which process serves the data directory. A lock: this process owns it, holds the
// lock until it ends (after every task that may still write there) and claims the session next.
// nullopt: another copy shows its page now, and this process should end. A copy that holds the
// lock without answering is given patience to answer or to end; after that the error is
// stillStoppingText. Only the lock's holder ever replaces or removes the session folder.
result<std::optional<folderLock>> claimDataDirectory(
    const std::filesystem::path& dataDir, const urlOpener& open,
    std::chrono::milliseconds patience = dataDirectoryPatience);

// Probes a copy that may already run. true: that copy now shows its page (or the error says
// why it cannot), and this process should end.
result<bool> existingSession(const std::filesystem::path& dataDir, const urlOpener& open);

// Claims the data directory for this process: the session folder with the base URL in it.
// Called only while holding the data directory's lock.
result<std::filesystem::path> acquireSession(const std::filesystem::path& dataDir,
                                             const std::string& baseURL);

}  // namespace kestro
