#include "account/account.h"

#include <chrono>
#include <utility>

namespace kestro {

namespace {

// One signed-in account as the page lists it. "skin" is when its cached skin was stored, in
// Unix seconds (0 without one), so the page knows when to fetch the picture again.
jsonValue listedAccount(const accountState& account, const gameAccount& player, bool current) {
  jsonValue listed = jsonValue::object();
  listed["current"] = current;
  listed["id"] = player.PlayerID;
  listed["name"] = player.Name;
  auto stored = account.skins.find(player.PlayerID);
  listed["skin"] =
      stored == account.skins.end()
          ? 0
          : std::chrono::duration_cast<std::chrono::seconds>(stored->second.time_since_epoch()).count();
  return listed;
}

}  // namespace

std::list<signInTask> takeFinishedTasks(accountState& account) {
  std::list<signInTask> finished;
  for (auto task = account.tasks.begin(); task != account.tasks.end();) {
    auto next = std::next(task);
    if (task->finished->load()) finished.splice(finished.end(), account.tasks, task);
    task = next;
  }
  return finished;
}

void beginWaitingSignIn(accountState& account, std::string clientID,
                        std::shared_ptr<const devicePrompt> prompt, signInTask task) {
  account.clientID = std::move(clientID);
  account.prompt = std::move(prompt);
  account.cancel = [source = task.thread.get_stop_source()]() mutable { source.request_stop(); };
  account.err.clear();
  account.explanation.reset();
  account.tasks.push_back(std::move(task));
}

jsonValue accountView(accountState& account) {
  std::lock_guard lock(account.mu);
  jsonValue view = jsonValue::object();
  jsonValue accounts = jsonValue::array();
  if (!account.current.Name.empty()) accounts.push_back(listedAccount(account, account.current, true));
  for (const auto& other : account.others) accounts.push_back(listedAccount(account, other, false));
  view["accounts"] = std::move(accounts);
  view["clientId"] = account.clientID;
  view["device"] = account.prompt ? toJSON(*account.prompt) : jsonValue(nullptr);
  view["error"] = account.err;
  // Only beside an error: a page that knows no explanation sees the view it always saw.
  if (account.explanation) view["explanation"] = toJSON(*account.explanation);
  view["name"] = account.current.Name;
  return view;
}

}  // namespace kestro
