// The stored account: account.bin (the account, protected for the current user) and
// account-settings.json (the application ID chosen for sign-in), and signing out.
#pragma once

#include <string>
#include <string_view>

#include "account/account.h"
#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"

namespace kestro {

// The Microsoft application ID this build carries; empty unless the builder supplied an
// approved one, and then sign-in needs the ID the user enters.
inline constexpr std::string_view builtInClientID = KESTRO_MICROSOFT_CLIENT_ID;

// account-settings.json: the application ID and nothing else.
struct accountSettings {
  std::string ClientID;
  static constexpr auto jsonFields() { return std::tuple{jsonField("ClientID", &accountSettings::ClientID)}; }
};

// Loads the application ID and the stored account at start-up, before anything is served, so
// it takes no lock. Never fails: whatever cannot be read or opened leaves nobody signed in.
void readAccount(accountState& account, const dataPaths& paths);

// Writes account.bin: the compact JSON of the account, protected, replaced atomically. On a
// failure the old file stays. The caller holds the account lock.
status saveAccount(const dataPaths& paths, const gameAccount& account);

// Deletes account.bin, cancels a waiting sign-in and forgets the account; the application ID
// stays. Gives the notice for the page. Takes the account lock.
result<std::string> logout(accountState& account, const dataPaths& paths);

}  // namespace kestro
