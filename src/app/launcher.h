// The one object every request and background task of the process shares.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "account/account.h"
#include "app/action_downloads.h"
#include "app/self_update.h"
#include "base/desktop_open.h"
#include "base/physical_memory.h"
#include "base/program.h"
#include "content/data_paths.h"
#include "install/host_platform.h"
#include "net/http.h"
#include "play/official_launcher.h"
#include "play/play_state.h"

namespace kestro {

struct gameJobHost;

struct launcher {
  std::filesystem::path root;        // absolute data directory
  std::filesystem::path minecraft;   // absolute official game directory
  std::unique_ptr<httpClient> http;  // the one client for every outgoing request
  hostPlatform platform = currentPlatform();
  // Opens a web page in the user's default browser (the sign-in page, the official download
  // page). Tests put a stand-in here that plays the browser.
  std::function<status(const std::string& url)> openBrowser = openURL;
  // The official Minecraft Launcher's program: whether it runs and how it opens. Tests put a
  // stand-in here.
  officialLauncherProgram official;
  // The machine's physical memory in bytes (0 when unknown), for the memory a profile is offered.
  // Tests put a machine of their choosing here.
  std::function<std::uint64_t()> physicalMemory = physicalMemoryBytes;
  // The request lock: every JSON route but the Modrinth search holds it for its whole duration.
  std::mutex mu;
  accountState account;
  // The mod or resource pack download of the action in flight, and how long one may take.
  actionDownloads modDownloads;
  jobContext::clock::duration modDownloadTimeout = std::chrono::minutes(10);
  // Where releases come from (the build's feed and key; tests put a fake's here), what the last
  // check offered, and the check that start-up runs at most once a day, on a thread of its own
  // that ends (asked to stop) before what it uses.
  updateSource updates = builtInUpdateSource();
  updateState update;
  std::jthread startupUpdateCheck;
  // The install-or-play job. Declared last so that it ends before what its task uses.
  playState game;

  // Every path of the data directory and the official game directory.
  dataPaths paths() const { return dataPaths{root, minecraft}; }
  // What the install-or-play job needs of the launcher; it holds references into this object.
  gameJobHost jobHost();
  // Starts the feed check of start-up on startupUpdateCheck when this build has a feed and the
  // last check is a day old or more; otherwise does nothing.
  void startDailyUpdateCheck();
  // Starts the installer of an update the player confirmed, if there is one: it waits until this
  // process has ended, then upgrades the launcher and starts it again. Called as the launcher
  // closes.
  status startPendingInstaller() const;
};

}  // namespace kestro
