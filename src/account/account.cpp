#include "account/account.h"

namespace kestro {

jsonValue accountView(accountState& account) {
  std::lock_guard lock(account.mu);
  jsonValue view = jsonValue::object();
  view["clientId"] = account.clientID;
  view["device"] = account.prompt ? toJSON(*account.prompt) : jsonValue(nullptr);
  view["error"] = account.err;
  // Only beside an error: a page that knows no explanation sees the view it always saw.
  if (account.explanation) view["explanation"] = toJSON(*account.explanation);
  view["name"] = account.current.Name;
  return view;
}

}  // namespace kestro
