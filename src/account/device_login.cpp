#include "account/device_login.h"

#include <algorithm>
#include <exception>
#include <list>
#include <thread>
#include <utility>

#include "account/account_store.h"
#include "account/browser_login.h"
#include "account/credentials.h"
#include "account/identity_exchange.h"
#include "account/sign_in_failures.h"
#include "base/files.h"
#include "base/patterns.h"
#include "net/hosts.h"

namespace kestro {

namespace {

constexpr std::string_view deviceNeedApplicationText =
    "Microsoft 로그인을 사용하려면 승인된 Ulvo 앱 ID를 먼저 연결해야 해요.";
constexpr std::string_view deviceBusyText = "로그아웃하거나 진행 중인 로그인을 취소한 뒤 다시 시도해 주세요.";
constexpr std::string_view deviceExpiredText =
    "로그인 코드의 유효 시간이 지났어요. 코드로 다시 로그인해 주세요.";
constexpr std::string_view deviceDeclinedText = "Microsoft 로그인 페이지에서 로그인을 거절했어요.";

status sleepInterval(const jobContext& context, std::chrono::seconds interval) {
  return context.sleep(interval);
}

// The code request refused, or answered without what the player needs.
error deviceCodeRefused(int status) {
  auto reason = statusReason(status);
  return signInError("Microsoft에서 로그인 코드를 받지 못했어요 (HTTP " + std::to_string(status) + ").",
                     reason.empty() ? signInReason::tokenRefused : reason);
}

// Only an https address is shown to the player and opened in the browser.
bool isWebAddress(std::string_view address) { return address.starts_with("https://") && address.size() > 8; }

}  // namespace

std::string deviceCodeURL() {
  std::string url = "https://";
  url += hosts::identity;
  url += "/consumers/oauth2/v2.0/devicecode";
  return url;
}

result<gameAccount> pollDeviceToken(httpClient& http, const jobContext& context, const deviceLogin& login,
                                    const devicePause& pause) {
  const formValues form{{"client_id", login.clientID},
                        {"device_code", login.deviceCode},
                        {"grant_type", std::string(deviceGrantType)}};
  auto interval = login.interval;
  for (;;) {
    // The protocol asks for the interval before the first request too: the player cannot have
    // entered the code yet.
    if (auto waited = pause(context, interval); !waited) {
      if (context.expired())
        return fail(signInError(std::string(deviceExpiredText), signInReason::deviceExpired));
      return fail(waited.error());
    }
    oauthReply tokens;
    auto code = identityRequest(http, context, microsoftTokenURL(), form, "", tokens);
    if (!code) {
      if (context.expired())
        return fail(signInError(std::string(deviceExpiredText), signInReason::deviceExpired));
      return fail(code.error());
    }
    if (*code == 200 && !tokens.Access.empty())
      return exchangeMinecraft(http, context, login.clientID, tokens.Access, tokens.Refresh);
    if (tokens.Error == "authorization_pending") continue;
    if (tokens.Error == "slow_down") {
      interval += slowDownStep;
      continue;
    }
    if (tokens.Error == "expired_token" || tokens.Error == "code_expired")
      return fail(signInError(std::string(deviceExpiredText), signInReason::deviceExpired));
    if (tokens.Error == "authorization_declined" || tokens.Error == "access_denied")
      return fail(signInError(std::string(deviceDeclinedText), signInReason::declined));
    auto reason = statusReason(*code);
    return fail(signInError("Microsoft 계정 토큰을 받지 못했어요 (HTTP " + std::to_string(*code) + ").",
                            reason.empty() ? signInReason::tokenRefused : reason));
  }
}

result<std::string> startDeviceLogin(const accountHost& host, const std::string& requestedID,
                                     devicePause pause, loginPurpose purpose) {
  if (!pause) pause = sleepInterval;
  accountState& account = host.account;
  std::list<signInTask> finished;  // joined after the lock is released
  std::string clientID;
  std::string notice;
  {
    std::lock_guard lock(account.mu);
    finished = takeFinishedTasks(account);
    clientID = requestedID.empty() ? account.clientID : requestedID;
    if (!isApplicationID(clientID)) return fail(std::string(deviceNeedApplicationText));
    if (!account.current.Name.empty() && purpose == loginPurpose::firstAccount)
      return fail(std::string(deviceBusyText));
    // The player chose the code over a browser sign-in that has not come back: it gives way,
    // and its end changes nothing.
    if (account.cancel) account.cancel();
    account.cancel = nullptr;
    account.prompt.reset();
    // A damaged key would refuse to store the account this sign-in brings, at its very end.
    auto renewedKey = renewDamagedAccountKey();
    if (!renewedKey) return fail(renewedKey.error());
    if (renewedKey->has_value()) notice = **renewedKey + " ";
  }

  deviceCodeReply reply;
  auto code =
      identityRequest(host.http, jobContext().withTimeout(host.http.settings().timeout), deviceCodeURL(),
                      formValues{{"client_id", clientID}, {"scope", std::string(signInScope)}}, "", reply);
  if (!code) return fail(code.error());
  if (*code != 200 || reply.DeviceCode.empty() || reply.UserCode.empty() ||
      !isWebAddress(reply.VerificationURI))
    return fail(deviceCodeRefused(*code));

  const auto lifetime = std::clamp<std::int64_t>(reply.ExpiresIn, 1, longestDeviceWait.count());
  deviceLogin login;
  login.deviceCode = reply.DeviceCode;
  login.clientID = clientID;
  if (reply.Interval > 0) login.interval = std::chrono::seconds(std::min<std::int64_t>(reply.Interval, 60));
  auto prompt = std::make_shared<devicePrompt>();
  prompt->URL = reply.VerificationURI;
  prompt->UserCode = reply.UserCode;
  prompt->VerificationURI = reply.VerificationURI;
  prompt->Expires = std::chrono::system_clock::now() + std::chrono::seconds(lifetime);
  login.prompt = prompt;
  const auto deadline = jobContext::clock::now() + std::chrono::seconds(lifetime);

  if (auto written = writeJSON(host.paths.accountSettingsFile(), accountSettings{clientID}); !written)
    return fail(written.error());

  std::lock_guard lock(account.mu);
  // The request lock keeps actions apart; this guards against a sign-in begun some other way.
  if ((!account.current.Name.empty() && purpose == loginPurpose::firstAccount) || account.prompt)
    return fail(std::string(deviceBusyText));
  signInTask task;
  try {
    task.thread = std::jthread([host, deadline, pause, finishedFlag = task.finished,
                                login = std::move(login)](std::stop_token token) {
      const jobContext context(std::move(token), deadline);
      auto outcome = pollDeviceToken(host.http, context, login, pause);
      completeLogin(host.account, host.paths, context, login.prompt, outcome);
      finishedFlag->store(true);
    });
  } catch (const std::exception& problem) {
    return fail(std::string("sign-in task: ") + problem.what());
  }
  beginWaitingSignIn(account, clientID, prompt, std::move(task));
  return notice + "로그인 코드를 받았어요. 안내된 주소에서 코드를 입력해 주세요.";
}

}  // namespace kestro
