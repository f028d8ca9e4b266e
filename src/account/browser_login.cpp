#include "account/browser_login.h"

#include <exception>
#include <list>
#include <thread>
#include <utility>

#include "account/account_store.h"
#include "account/credentials.h"
#include "account/identity_exchange.h"
#include "account/sign_in_failures.h"
#include "account/skin_heads.h"
#include "base/digest.h"
#include "base/files.h"
#include "base/patterns.h"
#include "content/data_paths.h"
#include "net/hosts.h"
#include "net/server_messages.h"

namespace kestro {

namespace {

constexpr std::string_view needApplicationText =
    "Microsoft 로그인을 사용하려면 승인된 Ulvo 앱 ID를 먼저 연결해야 해요.";
constexpr std::string_view busyText = "로그아웃하거나 진행 중인 로그인을 취소한 뒤 다시 시도해 주세요.";
constexpr std::string_view callbackPageText =
    "Microsoft 응답을 받았어요. 이 탭을 닫고 Ulvo 클라이언트로 돌아가세요.\n";

// How long the finished sign-in waits for the listener's connections before it moves on.
constexpr std::chrono::seconds listenerGrace{2};

std::string authorizationURL(const std::string& clientID, const std::string& challenge,
                             const std::string& redirectURI, const std::string& state) {
  std::string url = "https://";
  url += hosts::identity;
  url += "/consumers/oauth2/v2.0/authorize?";
  url += formEncode({{"client_id", clientID},
                     {"code_challenge", challenge},
                     {"code_challenge_method", "S256"},
                     {"prompt", "select_account"},
                     {"redirect_uri", redirectURI},
                     {"response_type", "code"},
                     {"scope", std::string(signInScope)},
                     {"state", state}});
  return url;
}

// The browser came back: exchange the code for Microsoft tokens, then for the game account.
result<gameAccount> exchangeCode(httpClient& http, const jobContext& context, const browserLogin& login,
                                 const std::string& authorizationCode) {
  const formValues form{{"client_id", login.clientID},       {"code", authorizationCode},
                        {"code_verifier", login.verifier},   {"grant_type", "authorization_code"},
                        {"redirect_uri", login.redirectURI}, {"scope", std::string(signInScope)}};
  oauthReply tokens;
  auto code = identityRequest(http, context, microsoftTokenURL(), form, "", tokens);
  if (!code) return fail(code.error());
  if (*code != 200 || tokens.Access.empty()) {
    auto reason = statusReason(*code);
    return fail(signInError("Microsoft 계정 토큰을 받지 못했어요 (HTTP " + std::to_string(*code) +
                                "). Ulvo 앱의 리디렉션 등록을 확인해 주세요.",
                            reason.empty() ? signInReason::tokenRefused : reason));
  }
  return exchangeMinecraft(http, context, login.clientID, tokens.Access, tokens.Refresh);
}

result<gameAccount> waitForBrowser(httpClient& http, const jobContext& context, const browserLogin& login,
                                   loginMailbox& mailbox) {
  loginReply reply;
  switch (mailbox.wait(context, reply)) {
    // Either way the browser's answer cannot reach us; the device code does not need it to.
    case loginMailbox::outcome::servingEnded:
      return fail(signInError("로컬 로그인 연결이 종료됐어요.", signInReason::callback));
    case loginMailbox::outcome::contextEnded:
      return fail(signInError("Microsoft 로그인 시간이 만료됐어요.", signInReason::callback));
    case loginMailbox::outcome::reply: break;
  }
  if (!reply.failure.empty() || reply.code.empty())
    return fail(signInError("Microsoft 로그인이 취소됐거나 거절됐어요.", signInReason::declined));
  return exchangeCode(http, context, login, reply.code);
}

}  // namespace

result<std::string> loginNonce() {
  auto bytes = randomBytes(32);
  if (!bytes) return fail(bytes.error());
  return base64URLEncode(*bytes);
}

std::string codeChallenge(std::string_view verifier) {
  return base64URLEncode(digestBytes(digestAlgorithm::sha256, verifier));
}

void loginMailbox::offer(loginReply reply) {
  {
    std::lock_guard lock(mutex_);
    if (reply_) return;
    reply_ = std::move(reply);
  }
  changed_.notify_all();
}

void loginMailbox::servingEnded() {
  {
    std::lock_guard lock(mutex_);
    servingEnded_ = true;
  }
  changed_.notify_all();
}

loginMailbox::outcome loginMailbox::wait(const jobContext& context, loginReply& reply) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return reply_.has_value() || servingEnded_; };
  const std::stop_token& token = context.token();
  if (auto deadline = context.deadline())
    changed_.wait_until(lock, token, *deadline, ready);
  else
    changed_.wait(lock, token, ready);
  if (reply_) {
    reply = std::move(*reply_);
    reply_.reset();
    return outcome::reply;
  }
  return servingEnded_ ? outcome::servingEnded : outcome::contextEnded;
}

requestHandler callbackHandler(std::string expectedHost, std::string expectedState,
                               std::shared_ptr<loginMailbox> mailbox) {
  return [expectedHost = std::move(expectedHost), expectedState = std::move(expectedState),
          mailbox = std::move(mailbox)](const serverRequest& request) {
    // Browsers address the redirect URI by name; anything else (another page of ours, a request
    // aimed at 127.0.0.1 by some other program) is not the identity service's redirect.
    if (request.method != "GET" || request.header("Host") != expectedHost || request.path != callbackPath)
      return plainTextResponse(404, "404 page not found");
    if (!constantTimeEquals(request.queryValue("state"), expectedState))
      return plainTextResponse(400, "Invalid sign-in state");
    mailbox->offer(loginReply{request.queryValue("code"), request.queryValue("error")});
    // The page says the same whatever the answer was, and never echoes what it received.
    serverResponse response;
    response.status = 200;
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Referrer-Policy", "no-referrer");
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    response.body = std::string(callbackPageText);
    return response;
  };
}

namespace {

// The callback listener's limits: a few seconds per request, headers of at most 8 KiB.
serverLimits callbackLimits() {
  serverLimits limits;
  limits.readTimeoutSeconds = 5;
  limits.writeTimeoutSeconds = 5;
  limits.keepAliveSeconds = 5;
  // One request per connection: the listener has one job, and no idle connection holds up its
  // shutdown.
  limits.requestsPerConnection = 1;
  limits.threads = 4;
  limits.maxHeaderBytes = 8192;
  return limits;
}

}  // namespace

result<std::string> startLogin(const accountHost& host, const browserOpener& openBrowser,
                               const std::string& requestedID, loginPurpose purpose) {
  accountState& account = host.account;
  std::list<signInTask> finished;  // joined after the lock is released
  std::unique_lock lock(account.mu);
  finished = takeFinishedTasks(account);

  const std::string clientID = requestedID.empty() ? account.clientID : requestedID;
  if (!isApplicationID(clientID)) return fail(std::string(needApplicationText));
  const bool signedIn = !account.current.Name.empty();
  if ((signedIn && purpose == loginPurpose::firstAccount) || account.prompt)
    return fail(std::string(busyText));
  // Every account the launcher keeps was issued to the application in use; another one for a
  // further account would leave the others unreadable at the next start.
  if (signedIn && clientID != account.clientID) return fail(std::string(busyText));
  // A damaged key would refuse to store the account this sign-in brings, at its very end.
  auto renewedKey = renewDamagedAccountKey();
  if (!renewedKey) return fail(renewedKey.error());
  const std::string notice = renewedKey->has_value() ? **renewedKey + " " : "";

  auto state = loginNonce();
  if (!state) return fail(state.error());
  auto verifier = loginNonce();
  if (!verifier) return fail(verifier.error());

  auto listener = loopbackServer::listen(0);
  if (!listener) return fail(listener.error());
  browserLogin login;
  login.listener = std::move(*listener);
  // The identity service accepts loopback redirects by the name "localhost" with any port.
  login.expectedHost = "localhost:" + std::to_string(login.listener->port());
  login.redirectURI = "http://" + login.expectedHost + std::string(callbackPath);
  login.state = std::move(*state);
  login.verifier = std::move(*verifier);
  login.clientID = clientID;

  const auto deadline = jobContext::clock::now() + signInTimeLimit;
  auto prompt = std::make_shared<devicePrompt>();
  prompt->URL = authorizationURL(clientID, codeChallenge(login.verifier), login.redirectURI, login.state);
  prompt->Expires = std::chrono::system_clock::now() + signInTimeLimit;
  login.prompt = prompt;

  // The settings file holds the application ID only; on failure the listener closes with login.
  if (auto written = writeJSON(host.paths.accountSettingsFile(), accountSettings{clientID}); !written)
    return fail(written.error());

  signInTask task;
  try {
    task.thread = std::jthread([host, deadline, finishedFlag = task.finished,
                                login = std::move(login)](std::stop_token token) mutable {
      awaitBrowserLogin(host, jobContext(std::move(token), deadline), std::move(login));
      finishedFlag->store(true);
    });
  } catch (const std::exception& problem) {
    return fail(std::string("sign-in task: ") + problem.what());
  }
  beginWaitingSignIn(account, clientID, prompt, std::move(task));
  lock.unlock();

  // The shell may take a moment to start the browser; the account lock is not needed for it.
  // Without a browser the sign-in still waits; the page offers to open it again.
  if (auto opened = openBrowser(prompt->URL); !opened)
    return notice + "Microsoft URL을 준비했어요. 브라우저 다시 열기를 눌러 주세요.";
  return notice + "브라우저에서 Microsoft 로그인 페이지를 열었어요.";
}

result<std::string> openLogin(accountState& account, const browserOpener& openBrowser) {
  std::string url;
  {
    std::lock_guard lock(account.mu);
    if (!account.prompt) return fail("먼저 Microsoft 로그인을 시작해 주세요.");
    url = account.prompt->URL;
  }
  if (auto opened = openBrowser(url); !opened) return fail(opened.error());
  return std::string("Microsoft 로그인 페이지를 열었어요.");
}

void completeLogin(accountState& account, const dataPaths& paths, const jobContext& context,
                   const std::shared_ptr<const devicePrompt>& prompt, const result<gameAccount>& outcome) {
  std::lock_guard lock(account.mu);
  // Superseded, or cancelled by a sign-out: that sign-out already said everything.
  if (account.prompt != prompt || context.cancelled()) return;
  if (account.cancel) account.cancel();
  account.cancel = nullptr;
  account.prompt.reset();
  if (!outcome) {
    account.err = outcome.error().text;
    account.explanation = explainSignInFailure(outcome.error());
    return;
  }
  // The account signed in before stays signed in beside the new one.
  if (auto adopted = adoptAccount(account, paths, *outcome); !adopted) {
    account.err = adopted.error().text;
    account.explanation = explainSignInFailure(adopted.error());
  }
}

void awaitBrowserLogin(const accountHost& host, const jobContext& context, browserLogin login) {
  auto mailbox = std::make_shared<loginMailbox>();
  login.listener->serve(callbackHandler(login.expectedHost, login.state, mailbox), callbackLimits(),
                        [mailbox](status) { mailbox->servingEnded(); });
  result<gameAccount> outcome = waitForBrowser(host.http, context, login, *mailbox);
  login.listener->close(listenerGrace);
  // The picture comes before the account shows, so the page draws the face with the name. A
  // skin that cannot be had leaves the letter.
  if (outcome) (void)refreshSkin(host, context, *outcome);
  completeLogin(host.account, host.paths, context, login.prompt, outcome);
}

}  // namespace kestro
