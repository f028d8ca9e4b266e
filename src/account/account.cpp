/*
 * Builds the page's account JSON under one lock, so its fields agree.
 */
#include "account/account.h"

namespace kestro {

jsonValue accountView(accountState& account) {
  std::lock_guard lock(account.mu);
  jsonValue view = jsonValue::object();
  view["clientId"] = account.clientID;
  // Null when no sign-in waits; devicePrompt's jsonFields leaves out the URL.
  view["device"] = account.prompt ? toJSON(*account.prompt) : jsonValue(nullptr);
  view["error"] = account.err;
  view["name"] = account.current.Name;
  return view;
}

}  // namespace kestro
