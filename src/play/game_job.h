// Installing a profile and playing it: one background job at a time for the whole launcher.
#pragma once

#include <filesystem>
#include <string>

#include "content/data_paths.h"
#include "base/error.h"
#include "base/job_context.h"
#include "base/json.h"
#include "app/launcher.h"
#include "content/profiles.h"

namespace kestro {

inline constexpr std::string_view installReceiptName = ".kestro-install.json";
inline constexpr std::string_view launchLogName = "kestro-launch.log";

// What the last successful install of a profile installed.
struct installReceiptRecord {
  std::string Game;
  std::string Kind;
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("Game", &installReceiptRecord::Game), jsonField("Kind", &installReceiptRecord::Kind)};
  }
};

std::filesystem::path installReceipt(const dataPaths& paths, const profile& p);
// The receipt names exactly the profile's game version and kind.
bool isInstalled(const dataPaths& paths, const profile& p);

// Starts the job ("play" with play set, "install" without; "server-play" with the saved
// server's address) and replies at once; the page follows the job through the state view.
result<jsonValue> startGame(launcher& owner, bool play, const std::string& server, const profile& p);

// The job's steps, in order; the first failure ends it.
status runGameJob(launcher& owner, const jobContext& context, bool play, const std::string& server,
                  const profile& p);

}  // namespace kestro
