// Signing in with a Microsoft account in the system browser: the OAuth 2.0 authorization code
// flow with PKCE (S256) and a one-time listener on 127.0.0.1 as the redirect target. The action
// returns at once; a background task waits for the browser, exchanges the code and stores the
// account, and the page follows it through the account view.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "account/account.h"
#include "base/error.h"
#include "base/job_context.h"
#include "net/loopback_server.h"

namespace kestro {

inline constexpr std::string_view callbackPath = "/oauth/callback";
inline constexpr std::chrono::seconds signInTimeLimit{300};

// Opens a URL in the user's browser; the launcher's own opener in the program, a stand-in that
// plays the browser in tests.
using browserOpener = std::function<status(const std::string& url)>;

// 32 random bytes as unpadded base64url: 43 characters.
result<std::string> loginNonce();

// The S256 code challenge of a verifier: unpadded base64url of its SHA-256 digest.
std::string codeChallenge(std::string_view verifier);

// What the browser brought back: the code, or the "error" the identity service named.
struct loginReply {
  std::string code;
  std::string failure;
};

// The one-slot mailbox between the callback listener and the waiting task. Offering never
// blocks: a reply that finds the slot full is dropped.
class loginMailbox {
 public:
  void offer(loginReply reply);
  void servingEnded();

  enum class outcome { reply, servingEnded, contextEnded };
  // Waits for the first of a reply, the end of serving and the end of the context.
  outcome wait(const jobContext& context, loginReply& reply);

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<loginReply> reply_;
  bool servingEnded_ = false;
};

// The callback listener's one handler: a GET with exactly the expected Host and path, and the
// expected state, hands its code or error to the mailbox; the browser sees a short text page.
requestHandler callbackHandler(std::string expectedHost, std::string expectedState,
                               std::shared_ptr<loginMailbox> mailbox);

// The "account-login" and "account-add" actions: checks, a damaged protection key renewed,
// listener, PKCE pair, settings file, the waiting task, and the browser. Gives the notice for the page, which
// says whether the browser opened, after what happened to a renewed key. Takes the account lock, and opens
// the browser after releasing it.
result<std::string> startLogin(const accountHost& host, const browserOpener& openBrowser,
                               const std::string& clientID,
                               loginPurpose purpose = loginPurpose::firstAccount);

// The "account-open" action: opens the waiting sign-in's page again and gives the notice for
// the page. Takes the account lock, and opens the browser after releasing it.
result<std::string> openLogin(accountState& account, const browserOpener& openBrowser);

// What one waiting sign-in knows.
struct browserLogin {
  std::unique_ptr<loopbackServer> listener;
  std::string expectedHost;  // "localhost:<port>"
  std::string redirectURI;
  std::string state;
  std::string verifier;
  std::string clientID;
  std::shared_ptr<const devicePrompt> prompt;
};

// Ends a sign-in, browser or device code, under the account lock: stores the account, or the
// error and its explanation, unless the sign-in was superseded or cancelled by a sign-out
// meanwhile. Takes the account lock.
void completeLogin(accountState& account, const dataPaths& paths, const jobContext& context,
                   const std::shared_ptr<const devicePrompt>& prompt, const result<gameAccount>& outcome);

// The background task of a sign-in: serves the callback, waits, exchanges the code for an
// account, closes the listener and hands the outcome to completeLogin.
void awaitBrowserLogin(const accountHost& host, const jobContext& context, browserLogin login);

}  // namespace kestro
