// One copy of the launcher per data directory: the session folder names the running copy's
// base URL, and a second start opens that copy's page instead of serving.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/error.h"

namespace kestro {

using urlOpener = std::function<status(const std::string& url)>;

inline constexpr auto sessionProbeTimeout = std::chrono::milliseconds(850);
inline constexpr auto sessionStartingWindow = std::chrono::seconds(3);
inline constexpr std::uint64_t sessionFileLimit = 4096;

std::filesystem::path sessionDirectory(const std::filesystem::path& dataDir);

// Probes a copy that may already run. true: that copy now shows its page (or the error says
// why it cannot), and this process should end.
result<bool> existingSession(const std::filesystem::path& dataDir, const urlOpener& open);

// Claims the data directory for this process: the session folder with the base URL in it.
result<std::filesystem::path> acquireSession(const std::filesystem::path& dataDir,
                                             const std::string& baseURL);

}  // namespace kestro
