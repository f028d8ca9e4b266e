// The Microsoft accounts the launcher plays with, as they are kept in memory: the current one
// and the others signed in beside it.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "account/sign_in_failures.h"
#include "base/json.h"
#include "content/data_paths.h"
#include "net/http.h"

namespace kestro {

// The JSON keys are the field names exactly; account.bin holds this record.
struct gameAccount {
  std::string ClientID;  // the application the tokens were issued to
  std::string PlayerID;  // Minecraft profile id, 32 hexadecimal digits without dashes
  std::string XUID;
  std::string Name;     // empty: nobody is signed in
  std::string Access;   // Minecraft access token
  std::string Refresh;  // Microsoft refresh token
  timePoint Expires{};  // when Access expires

  bool operator==(const gameAccount&) const = default;

  static constexpr auto jsonFields() {
    return std::tuple{
        jsonField("ClientID", &gameAccount::ClientID), jsonField("PlayerID", &gameAccount::PlayerID),
        jsonField("XUID", &gameAccount::XUID),         jsonField("Name", &gameAccount::Name),
        jsonField("Access", &gameAccount::Access),     jsonField("Refresh", &gameAccount::Refresh),
        jsonField("Expires", &gameAccount::Expires)};
  }
};

// What a sign-in is for, in the browser or with a device code alike. firstAccount signs in a
// player while nobody is signed in; anotherAccount adds one beside those signed in, under the
// application ID in use, and makes it the current one.
enum class loginPurpose { firstAccount, anotherAccount };

// A browser sign-in that waits for the user. The page sees only when it gives up: the URL
// carries the sign-in's state and challenge and stays inside the launcher.
//
// A device code sign-in shows the player its code and the address to enter it at; the browser
// sign-in has neither, and its view stays as it was.
struct devicePrompt {
  std::string URL;  // the authorization URL the browser was sent to, or the device code's address
  timePoint Expires{};
  std::string UserCode;         // the device code the player enters
  std::string VerificationURI;  // where the player enters it

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("expires", &devicePrompt::Expires),
                      jsonField("code", &devicePrompt::UserCode, omitEmpty),
                      jsonField("address", &devicePrompt::VerificationURI, omitEmpty)};
  }
};

// A background task of the account: one browser sign-in waiting, or skins being fetched.
struct signInTask {
  std::jthread thread;
  // Set as the task's last act, so a finished task is joined without waiting.
  std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
};

// The launcher's account member. The lock is held only for short reads and updates: never
// during a network request, and no other lock is taken inside it.
struct accountState {
  std::mutex mu;
  gameAccount current;
  // The other signed-in accounts, in the order they were added; none has current's PlayerID.
  std::vector<gameAccount> others;
  // When each player's cached skin was last stored, by PlayerID; a player without a valid skin
  // has no entry.
  std::map<std::string, timePoint> skins;
  // When a skin was last asked for, by PlayerID, whatever came of it: the texture service is
  // asked at most once a day per player.
  std::map<std::string, timePoint> skinChecks;
  std::string clientID;  // the application ID in use
  // The waiting browser sign-in; the pointer tells one sign-in from the next.
  std::shared_ptr<const devicePrompt> prompt;
  std::string err;  // text of the last failed sign-in
  // What the last failed sign-in or token renewal means for the player; err stays its text.
  std::optional<signInExplanation> explanation;
  std::function<void()> cancel;  // cancels the waiting browser sign-in
  // Sign-in tasks not yet joined. Declared last: on destruction every task is cancelled and
  // joined while the fields it touches still exist.
  std::list<signInTask> tasks;
};

// Takes the account's background tasks that have ended out of its list, so the caller destroys
// (joins) them after releasing the lock, which the caller holds.
std::list<signInTask> takeFinishedTasks(accountState& account);

// Makes task the account's waiting sign-in under clientID: the page shows prompt until it ends,
// cancelling stops the task's thread, and the last failure is forgotten. The caller holds the
// lock.
void beginWaitingSignIn(accountState& account, std::string clientID,
                        std::shared_ptr<const devicePrompt> prompt, signInTask task);

// What signing in and renewing a token need of the launcher: the account to update, the client
// for the identity services and where account.bin lives. The account must outlive every sign-in
// task started with it, which its own task list ensures; the client must outlive the account.
struct accountHost {
  accountState& account;
  httpClient& http;
  dataPaths paths;
};

// The account as the page sees it: the application ID, the player's name, the waiting sign-in,
// the last sign-in error and its explanation, and every signed-in account (id, name, whether it
// is the current one, when its skin was stored). Never a token. Takes the account lock.
jsonValue accountView(accountState& account);

}  // namespace kestro
