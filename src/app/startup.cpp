#include "app/startup.h"

#include <cstdio>
#include <iostream>
#include <optional>

#include "account/account_store.h"
#include "account/skin_heads.h"
#include "app/api_routes.h"
#include "app/command_line.h"
#include "app/launcher.h"
#include "app/session.h"
#include "base/allocator_arenas.h"
#include "base/desktop_open.h"
#include "base/fatal_report.h"
#include "base/file_removal.h"
#include "base/files.h"
#include "base/folder_lock.h"
#include "base/known_folders.h"
#include "base/local_calendar.h"
#include "base/stop_requests.h"
#include "base/stop_signal.h"
#include "net/loopback_server.h"
#include "play/game_job.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// Runs a cleanup however run() leaves.
template <class F>
struct onExit {
  F cleanup;
  ~onExit() { cleanup(); }
};
template <class F>
onExit(F) -> onExit<F>;

fs::path absolutePath(const fs::path& path) {
  std::error_code code;
  // Apart from adding the working directory this is textual: data/../kestro in /home gives
  // /home/kestro, with symbolic links left unresolved. On failure the path stays as given.
  auto made = fs::absolute(path, code);
  return code ? path : made.lexically_normal();
}

}  // namespace

result<int> run(const std::vector<std::string>& arguments, const std::string& programName,
                httpSettings clientSettings) {
  shareAllocatorArenas();
  auto configDir = userConfigDir();
  if (!configDir) return fail(configDir.error());

  launchOptions defaults;
  defaults.dataDir = *configDir / "KestroLauncher";
  defaults.minecraftDir = *configDir / ".minecraft";
  auto parsed = parseOptions(arguments, defaults, programName);
  if (!parsed.proceed) {
    std::fputs(parsed.errorOutput.c_str(), stderr);
    return parsed.exitCode;
  }
  const launchOptions& options = parsed.options;

  // Declared before the launcher so that it is let go of only after the launcher has ended,
  // which waits for its job's task (a running game is let go of and goes on by itself): while
  // this process lives, whatever keeps it alive, no second copy serves its data directory.
  std::optional<folderLock> ownership;
  launcher owner;
  owner.root = absolutePath(options.dataDir);
  owner.minecraft = absolutePath(options.minecraftDir);
  if (auto made = createPrivateDirectories(owner.root); !made) return fail(made.error());
  owner.http = std::make_unique<httpClient>(std::move(clientSettings));
  onExit closeIdle{[&] { owner.http->closeIdleConnections(); }};
  readAccount(owner.account, owner.paths());
  refreshDueSkins(accountHost{owner.account, *owner.http, owner.paths()});

  auto server = loopbackServer::listen(options.port);
  if (!server) return fail(server.error());
  const std::string baseURL = (*server)->baseURL();

  auto claimed = claimDataDirectory(owner.root, openInterface);
  if (!claimed) return fail(claimed.error());
  if (!*claimed) return 0;
  ownership = std::move(*claimed);
  // Only the owner of the data directory may take over the game a launcher before it left.
  adoptRunningGame(owner.jobHost());

  // A request to stop from outside (kill, the end of the desktop session, Ctrl+C) closes the
  // stop signal at once, as "quit" does after its reply. Watched from before the session is
  // claimed until after it is removed, so no such request can leave the session folder behind.
  auto stop = std::make_shared<stopSignal>();
  auto watch = stopRequestWatch::start([stop] { stop->close(); });
  if (!watch) return fail(watch.error());

  auto session = acquireSession(owner.root, baseURL);
  if (!session) return fail(session.error());
  onExit removeSession{[folder = *session] { (void)removeTree(folder); }};

  auto handler = makeLauncherAPI(owner, baseURL, stop);
  if (!handler) return fail(handler.error());
  // At most once a day, the release feed is asked beside the serving; the page shows an offer
  // when the check finds one. Its failures wait for the next day or the player's own check.
  removeFinishedInstallers(owner.root, programVersion);
  owner.startDailyUpdateCheck();

  serveAPI(**server, **handler, stop);
  if (options.noBrowser) {
    std::fputs((baseURL + "\n").c_str(), stdout);
    std::fflush(stdout);
  } else if (auto opened = openInterface(baseURL); !opened) {
    (*server)->close();
    return fail(opened.error());
  }

  auto serveError = stop->wait();
  (*server)->close();
  if (serveError) return fail(*serveError);
  // An update the player confirmed: its installer waits until this process has ended.
  if (auto started = owner.startPendingInstaller(); !started) return fail(started.error());
  return 0;
}

void reportFatalError(const error& e) {
  reportFatal(e);
  std::time_t now = std::time(nullptr);
  auto local = toLocalCalendar(now).fields;
  char stamp[32];
  // Takes 20 characters for a four-digit year plus the terminating null, so 32 suffice.
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::fputs((stamp + e.text + "\n").c_str(), stderr);
}

}  // namespace kestro
