#include "account/account.h"

namespace kestro {

jsonValue accountView(accountState& account) {
  std::lock_guard lock(account.mu);
  jsonValue view = jsonValue::object();
  view["clientId"] = account.clientID;
  view["device"] = account.prompt ? toJSON(*account.prompt) : jsonValue(nullptr);
  view["error"] = account.err;
  view["name"] = account.current.Name;
  return view;
}

void joinSignInTasks(accountState& account) {
  std::list<signInTask> ending;
  {
    std::lock_guard lock(account.mu);
    for (auto task = account.tasks.begin(); task != account.tasks.end();) {
      auto next = std::next(task);
      if (task->finished->load() || task->thread.get_stop_token().stop_requested())
        ending.splice(ending.end(), account.tasks, task);
      task = next;
    }
  }
  for (auto& task : ending)
    if (task.thread.joinable()) task.thread.join();
}

}  // namespace kestro
