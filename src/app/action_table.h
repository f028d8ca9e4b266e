// The actions of POST /api/action as one table: each row names an action, says whether it is
// about a profile, which guards run before it and what it does. Each subsystem adds its own
// rows (the add…Actions functions below, one file each), so the dispatcher knows no names.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/action.h"
#include "app/launcher.h"
#include "base/error.h"
#include "base/json.h"
#include "base/stop_signal.h"
#include "content/profiles.h"

namespace kestro {

// Who may change a profile's mods.
enum class modGuard {
  none,
  customizable,  // only a profile that takes mods (Ulvo client or Fabric)
  // as customizable, except that resource packs may go to any profile
  customizableUnlessResourcePack,
};

// What a running game or install rules out.
enum class jobGuard {
  none,
  noJob,        // no job at all (busy)
  profileIdle,  // no job for the action's profile (uses)
  // no job, unless it is a running game and the action agrees to leave it running
  noJobOrGameLeftRunning,
};

struct actionRoute;

// One call of an action, after its profile was found and its guards passed.
struct actionCall {
  actionRoute& route;
  const action& request;
  const profile* target = nullptr;  // set for rows that need a profile

  launcher& owner() const;
  const profile& profileOf() const { return *target; }
  // Runs another action for a profile, its guards first, as if the page had asked for it (a
  // saved server handed over to the official launcher).
  result<jsonValue> handOver(std::string_view name, const profile& target) const;
};

using actionHandler = std::function<result<jsonValue>(actionCall& call)>;

struct actionRow {
  std::string name{};
  bool needsProfile = false;
  modGuard mods = modGuard::none;
  jobGuard job = jobGuard::none;
  std::string jobRefusal{};  // the answer when the job guard refuses
  // Every action holds the request lock but one that reads only states with locks of their own
  // and needs no profile ("cancel-download"), so it can stop a long action that holds it.
  bool takesRequestLock = true;
  actionHandler handler{};
};

class actionTable {
 public:
  void add(actionRow row);
  const actionRow* find(std::string_view name) const;

 private:
  std::vector<actionRow> rows_;
};

// What one action route keeps between requests.
struct actionRoute {
  launcher& owner;
  std::shared_ptr<stopSignal> stop;
  std::once_flag quitOnce;  // only the first quit starts the timer
  actionTable table;
};

// A handler that downloads inside the request: it runs with the launcher's download turn, which
// "cancel-download" or the deadline ends, and those two ends read as Korean notices.
actionHandler downloadingAction(
    std::function<result<jsonValue>(actionCall& call, const jobContext& context)> body);

// Closes the stop signal 300 milliseconds after the reply of this request, once per route: the
// launcher then ends as after "quit". The delay lets the reply reach the page first.
void stopAfterReply(actionRoute& route);

// {"message": text}: the reply of every action that succeeds with a notice.
jsonValue message(std::string_view text);

// A domain result that carries a notice, turned into the {"message": text} reply.
inline result<jsonValue> messageReply(const result<std::string>& notice) {
  if (!notice) return fail(notice.error());
  return message(*notice);
}

// The refusal of mod changes for a profile that does not take mods.
inline constexpr std::string_view modProfileRefusal =
    "Ulvo 클라이언트 또는 Fabric 프로필에서 모드를 관리해 주세요.";
// The refusal of a profile's changes while its game or install runs.
inline constexpr std::string_view profileBusyRefusal =
    "이 프로필의 게임 또는 설치가 끝난 뒤 다시 시도해 주세요.";

// The rows of each subsystem, each from its own file.
void addLauncherActions(actionTable& table);  // quit, download-official, create, folder
void addAccountActions(actionTable& table);   // account-open, account-login, account-logout
void addGameActions(actionTable& table);      // install, play, game-stop, cancel-download, crash-…
void addServerActions(actionTable& table);    // server-play, server-save, server-delete, server-official
void addModActions(actionTable& table);       // mod-…
// mod-update-check, mod-update-all, mod-update-rollback(-all), mod-hold, mod-beta, mod-changelog,
// pack-check, pack-update, pack-rollback
void addModUpdateActions(actionTable& table);
void addOfficialActions(actionTable& table);  // official-prepare, official-play, import-local-game
// profile-edit, profile-duplicate, profile-delete, trash-restore, trash-empty
void addProfileActions(actionTable& table);
void addUpdateActions(actionTable& table);  // update-check, update-install

}  // namespace kestro
