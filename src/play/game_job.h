// Installing a profile and playing it: one background job at a time for the whole launcher.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "account/account.h"
#include "base/error.h"
#include "base/job_context.h"
#include "base/json.h"
#include "content/data_paths.h"
#include "content/profiles.h"
#include "install/game_metadata.h"
#include "install/host_platform.h"
#include "net/domain_names.h"
#include "net/http.h"
#include "play/play_state.h"

namespace kestro {

inline constexpr std::string_view installReceiptName = ".kestro-install.json";
// A temporary file of the launcher's that has not been written for this long is a leftover.
inline constexpr auto leftoverTemporaryAge = std::chrono::hours(1);

// What the last successful install of a profile installed.
struct installReceiptRecord {
  std::string Game;
  std::string Kind;
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("Game", &installReceiptRecord::Game),
                      jsonField("Kind", &installReceiptRecord::Kind)};
  }
};

// The receipt names exactly the profile's game version and kind.
bool isInstalled(const dataPaths& paths, const profile& p);

// What the job needs of the launcher. The job outlives the request that started it, so every
// reference here must be to something that lives as long as the play state does.
struct gameJobHost {
  httpClient& http;
  dataPaths paths;
  hostPlatform platform;
  std::string osVersion;  // "major.minor.build", as planning and the argument rules match it
  accountState& account;  // read for the player's name before a play is accepted
  // The signed-in account with a token that lasts through the start. Renewing it needs the
  // account store and the sign-in exchange, which the account subsystem owns, so the launcher
  // hands the job this one call instead of itself.
  // The profile's own account when it names one (its PlayerID), else the current one.
  std::function<result<gameAccount>(const jobContext&, const std::string& playerID)> credentials;
  playState& game;
  // Where a server written without a port is looked up before a game that takes --server joins
  // it; tests hand in their own answers.
  srvResolver serverLookup = systemSrvLookup;
};

enum class jobGoal {
  install,  // lay the game out and write the receipt; no account needed
  play,     // install, then start the game and wait for it
};

struct gameStart {
  jobGoal goal = jobGoal::play;
  std::string serverAddress{};  // a saved server the game joins at once; empty for the title screen
};

// Starts the job and answers at once with the notice for the page, which follows the job through
// the state view. Play needs a signed-in player; only one job runs at a time.
result<std::string> startGame(const gameJobHost& host, const gameStart& start, const profile& p);

// Takes over the game an earlier run of the launcher left running, when it still runs: the job
// shows it running, and its end is counted as any game's. Called once at start, before the page
// can start a job of its own.
void adoptRunningGame(const gameJobHost& host);

// Where a job stopped: the step that failed, and its error exactly as the user reads it.
struct gameJobFailure {
  std::string_view step;
  error cause;
};

// The job's steps, in order; the first failure ends it.
std::expected<void, gameJobFailure> runGameJob(const gameJobHost& host, const jobContext& context,
                                               const gameStart& start, const profile& p);

// Whether a version's game arguments know the quick-play option. The version's own quick-play
// argument sits behind a feature rule the launcher never turns on, so the option is looked for
// whatever the rules say; only a whole argument counts, never a text that merely contains it.
bool knowsQuickPlay(const gameArguments& arguments);

}  // namespace kestro
