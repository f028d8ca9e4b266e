#include "account/game_credentials.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "account/account_store.h"
#include "account/identity_exchange.h"
#include "account/sign_in_failures.h"

namespace kestro {

namespace {

// A token that would run out while the game starts is renewed first.
constexpr auto renewalMargin = std::chrono::seconds(120);
constexpr std::string_view accountChangedText = "계정이 바뀌었어요. 다시 실행해 주세요.";

// A renewal that failed for the account still signed in leaves its explanation in the account
// view, so the account dialog says what to do; a sign-out meanwhile has nothing to explain.
void explainRenewal(accountState& account, const gameAccount& renewing, const error& failure) {
  if (failure.reason.empty()) return;
  std::lock_guard lock(account.mu);
  if (account.current == renewing) account.explanation = explainSignInFailure(failure);
}

result<gameAccount> renewCredentials(const accountHost& host, const jobContext& context,
                                     const gameAccount& copy, bool current) {
  accountState& account = host.account;
  if (copy.Refresh.empty())
    return fail(signInError("Microsoft 계정을 다시 연결해 주세요.", signInReason::refreshRefused));

  // Renew the Microsoft token with the refresh token, then run the whole Xbox and Minecraft
  // chain again for a fresh Minecraft token. No lock is held meanwhile.
  const formValues refreshForm{{"client_id", copy.ClientID},
                               {"grant_type", "refresh_token"},
                               {"refresh_token", copy.Refresh},
                               {"scope", std::string(signInScope)}};
  oauthReply renewed;
  auto code = identityRequest(host.http, context, microsoftTokenURL(), refreshForm, "", renewed);
  if (!code) return fail(code.error());
  if (*code != 200 || renewed.Access.empty()) {
    // invalid_grant and its kin: the refresh token expired or was revoked. A busy or failing
    // service says nothing about the token.
    auto reason = statusReason(*code);
    return fail(signInError("계정 연결이 만료되었어요. 로그아웃한 뒤 다시 로그인해 주세요.",
                            reason.empty() ? signInReason::refreshRefused : reason));
  }
  // Microsoft may keep the refresh token as it was and then sends none.
  const std::string refresh = renewed.Refresh.empty() ? copy.Refresh : renewed.Refresh;
  auto fresh = exchangeMinecraft(host.http, context, copy.ClientID, renewed.Access, refresh);
  if (!fresh) return fail(fresh.error());

  // Save only over the account this refresh started from: a sign-out or another sign-in that
  // happened meanwhile must never be overwritten.
  std::lock_guard lock(account.mu);
  if (current) {
    if (!(account.current == copy)) return fail(std::string(accountChangedText));
    if (auto saved = saveAccount(host.paths, *fresh); !saved) return fail(saved.error());
    account.current = *fresh;
    account.explanation.reset();
    return *fresh;
  }
  // Another account is kept among the others: renewed there, where it stays.
  auto kept = std::ranges::find(account.others, copy.PlayerID, &gameAccount::PlayerID);
  if (kept == account.others.end() || !(*kept == copy)) return fail(std::string(accountChangedText));
  std::vector<gameAccount> renewedOthers = account.others;
  renewedOthers[kept - account.others.begin()] = *fresh;
  if (auto saved = saveOtherAccounts(host.paths, renewedOthers); !saved) return fail(saved.error());
  account.others = std::move(renewedOthers);
  return *fresh;
}

}  // namespace

result<gameAccount> gameCredentials(const accountHost& host, const jobContext& context,
                                    const std::string& playerID) {
  accountState& account = host.account;
  gameAccount copy;
  bool current = true;
  {
    std::lock_guard lock(account.mu);
    if (playerID.empty() || (!account.current.Name.empty() && account.current.PlayerID == playerID)) {
      copy = account.current;
    } else {
      // A profile that plays with its own account never falls back to another player.
      auto bound = std::ranges::find(account.others, playerID, &gameAccount::PlayerID);
      if (bound == account.others.end()) return fail(std::string(boundAccountGoneText));
      copy = *bound;
      current = false;
    }
  }
  if (copy.Name.empty()) return fail(std::string(signInFirstText));
  if (copy.Expires - std::chrono::system_clock::now() > renewalMargin) return copy;
  auto renewed = renewCredentials(host, context, copy, current);
  if (!renewed) explainRenewal(account, copy, renewed.error());
  return renewed;
}

}  // namespace kestro
