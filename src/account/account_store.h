// The stored accounts: account.bin (the current account, protected for the current user),
// kestro-accounts.json (the other signed-in accounts, each protected the same way) and
// account-settings.json (the application ID chosen for sign-in); switching and signing out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "account/account.h"
#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"

namespace kestro {

// The Microsoft application ID this build carries; empty unless the builder supplied an
// approved one, and then sign-in needs the ID the user enters.
// NOLINTNEXTLINE(readability-redundant-string-init): the build option is empty only by default
inline constexpr std::string_view builtInClientID = KESTRO_MICROSOFT_CLIENT_ID;

// account-settings.json: the application ID and nothing else.
struct accountSettings {
  std::string ClientID;
  static constexpr auto jsonFields() { return std::tuple{jsonField("ClientID", &accountSettings::ClientID)}; }
};

// kestro-accounts.json: each other account as the unpadded base64url text of what account.bin
// would hold for it.
struct otherAccountsRecord {
  std::vector<std::string> Accounts;
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("Accounts", &otherAccountsRecord::Accounts)};
  }
};

// Loads the application ID and the stored accounts at start-up, before anything is served, so
// it takes no lock. Never fails: whatever cannot be read or opened leaves nobody signed in.
void readAccount(accountState& account, const dataPaths& paths);

// Writes account.bin: the compact JSON of the account, protected, replaced atomically. On a
// failure the old file stays. The caller holds the account lock.
status saveAccount(const dataPaths& paths, const gameAccount& account);

// Writes kestro-accounts.json with these accounts, or removes it when there are none. On a
// failure the old file stays. The caller holds the account lock.
status saveOtherAccounts(const dataPaths& paths, const std::vector<gameAccount>& others);

// Makes a newly signed-in account the current one. The account it replaces stays signed in
// among the others, unless it is the same player, whose old tokens the new ones replace.
// Everything is written before anything in memory changes, so a failure changes nothing.
// The caller holds the account lock.
status adoptAccount(accountState& account, const dataPaths& paths, gameAccount signedIn);

// The "account-switch" action: makes the other account with this PlayerID the current one and
// gives the notice for the page. Takes the account lock.
result<std::string> switchAccount(accountState& account, const dataPaths& paths, const std::string& playerID);

// Deletes account.bin, cancels a waiting sign-in and forgets the account; the application ID
// and the other accounts stay. Gives the notice for the page. Takes the account lock.
result<std::string> logout(accountState& account, const dataPaths& paths);

// The "account-cancel" action: ends a waiting browser sign-in and signs nobody out, for a
// player added beside those signed in who changed their mind. Takes the account lock.
result<std::string> cancelLogin(accountState& account);

// Signs out the account with this PlayerID, the current one (as logout) or another: only its
// tokens and its skin are removed. Gives the notice for the page. Takes the account lock.
result<std::string> logoutAccount(accountState& account, const dataPaths& paths, const std::string& playerID);

inline constexpr std::string_view accountGoneText =
    "그 계정은 이미 로그아웃됐어요. 계정 목록을 다시 확인해 주세요.";

}  // namespace kestro
