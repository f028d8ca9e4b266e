#include "account/identity_exchange.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "account/sign_in_failures.h"
#include "base/patterns.h"
#include "base/text.h"
#include "net/hosts.h"

namespace kestro {

namespace {

std::string serviceURL(std::string_view host, std::string_view path) {
  std::string url = "https://";
  url += host;
  url += path;
  return url;
}

// The services take any key order; sorted keys make every body the same bytes each time. The
// library's sorted form is built from the value itself: JSON is read only through base/json.
result<std::string> sortedCompactJSON(const jsonValue& value) {
  try {
    const nlohmann::json sorted(value);
    return sorted.dump();
  } catch (const std::exception& problem) {
    return fail(std::string("json: ") + problem.what());
  }
}

// Replaces each "%d" with the next number, left to right: with {401, 2148916233}, "(HTTP %d, Xbox
// %d)" becomes "(HTTP 401, Xbox 2148916233)". Once the numbers run out, a further "%d" is copied
// as it stands; surplus numbers are ignored.
std::string formatted(std::string_view text, std::initializer_list<long long> numbers) {
  std::string out;
  auto number = numbers.begin();
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%' && at + 1 < text.size() && text[at + 1] == 'd' && number != numbers.end()) {
      out += std::to_string(*number++);
      ++at;
    } else {
      out += text[at];
    }
  }
  return out;
}

// Why an Xbox step refused: the service's state first, then the account's own XErr, then a
// clock far from the service's, which makes Xbox refuse every token it is shown.
std::string xboxRefusalReason(const identityAnswer& answer, std::int64_t xerr, std::string_view otherwise) {
  if (auto byStatus = statusReason(answer.status); !byStatus.empty()) return std::string(byStatus);
  if (xerr != 0) return xboxReason(xerr);
  if (answer.clockOffset) {
    auto offset = *answer.clockOffset;
    if (offset < offset.zero()) offset = -offset;
    if (offset > clockTolerance) return std::string(signInReason::clock);
  }
  return std::string(otherwise);
}

std::string refusalReason(int status, std::string_view otherwise) {
  if (auto byStatus = statusReason(status); !byStatus.empty()) return std::string(byStatus);
  return std::string(otherwise);
}

// 366 days in seconds, 31,622,400.
constexpr std::int64_t longestTokenLifetime = 366LL * 24 * 60 * 60;

constexpr std::string_view unreadableAnswerText = "로그인 서버 응답을 읽을 수 없어요.";
constexpr std::string_view xboxProfileText =
    "Xbox 프로필에 로그인할 수 없어요. Microsoft 계정의 Xbox 프로필을 확인해 주세요.";
constexpr std::string_view xstsRefusedText =
    "Xbox에서 이 계정의 Minecraft 연결을 승인하지 않았어요 (HTTP %d, Xbox %d).";
constexpr std::string_view appRegistrationText =
    "Minecraft Services가 이 앱 등록을 거부했어요 (403 Invalid app registration). Mojang 승인 메일과 신청한 "
    "앱 ID를 "
    "확인해 주세요.";
constexpr std::string_view minecraftTokenText =
    "Minecraft Services에서 게임 로그인 토큰을 받지 못했어요 (HTTP %d).";
constexpr std::string_view noProfileText =
    "Minecraft Java Edition 프로필을 찾지 못했어요. 이용 권한과 게임 프로필을 확인해 주세요.";

}  // namespace

std::string microsoftTokenURL() { return serviceURL(hosts::identity, "/consumers/oauth2/v2.0/token"); }

result<identityAnswer> identityExchange(httpClient& client, const jobContext& context, const std::string& url,
                                        const identityBody& body, std::string_view bearer,
                                        const std::function<status(const jsonValue&)>& decode) {
  httpRequest request;
  request.url = url;
  if (const auto* form = std::get_if<formValues>(&body)) {
    request.method = "POST";
    request.body = formEncode(*form);
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  } else if (const auto* document = std::get_if<jsonValue>(&body)) {
    auto encoded = sortedCompactJSON(*document);
    if (!encoded) return fail(encoded.error());
    request.method = "POST";
    request.body = std::move(*encoded);
    request.headers.emplace_back("Content-Type", "application/json");
  }
  if (!bearer.empty()) request.headers.emplace_back("Authorization", "Bearer " + std::string(bearer));
  // The Xbox services want the contract version; the others ignore it, so every request of the
  // chain carries the same headers.
  request.headers.emplace_back("Accept", "application/json");
  request.headers.emplace_back("X-XBL-Contract-Version", "1");
  request.headers.emplace_back("User-Agent", std::string(userAgent));

  auto unreachable = [&url](errorKind kind) {
    // The cause stays with the kind (a cancelled job is still a cancelled job); the user sees
    // which service could not be reached.
    const std::string text = "로그인 서버 연결 실패 (" + urlHost(url) + ").";
    if (kind == errorKind::cancelled) return makeError(text, kind);
    return signInError(text, signInReason::unreachable, kind);
  };
  // A busy or failing service is asked again after the pauses downloads wait, and a 429 only
  // after its Retry-After: the sign-in services throttle bursts, and one more try a moment later
  // usually goes through.
  retryPauses pauses(client.settings().retryPause);
  result<httpResponse> response;
  for (int attempt = 1;; ++attempt) {
    response = client.send(request, context, identityAnswerLimit);
    const bool again = response ? isTransientStatus(response->status) : isTransientError(response.error());
    if (!again || attempt >= identityAttempts) break;
    // A job cancelled while a busy answer was on its way ends here too: the pause returns at
    // once, and the busy answer is not handed on as though it were the service's last word.
    if (auto waited = pauses.wait(context, response ? retryAfter(*response) : std::nullopt); !waited) {
      // Cancelled before or during the pause: that is the outcome. A Retry-After beyond our
      // patience leaves the last answer as it is.
      if (context.done()) return fail(unreachable(waited.error().kind));
      break;
    }
  }
  if (!response) return fail(unreachable(response.error().kind));
  // One JSON value from the first MiB; an answer cut off by the limit does not decode.
  std::string_view kept(response->body);
  if (kept.size() > identityAnswerLimit) kept = kept.substr(0, identityAnswerLimit);
  auto value = parseFirstJSON(kept);
  bool decoded = value && decode(*value);
  if (!decoded && response->status == 200) return fail(std::string(unreadableAnswerText));
  identityAnswer answer{response->status, std::nullopt};
  if (auto date = responseDate(*response)) answer.clockOffset = *date - std::chrono::system_clock::now();
  return answer;
}

result<int> identityRequest(httpClient& client, const jobContext& context, const std::string& url,
                            const identityBody& body, std::string_view bearer,
                            const std::function<status(const jsonValue&)>& decode) {
  auto answer = identityExchange(client, context, url, body, bearer, decode);
  if (!answer) return fail(answer.error());
  return answer->status;
}

std::string_view statusReason(int status) {
  if (status == 429) return signInReason::throttled;
  if (status == 408 || (status >= 500 && status <= 599)) return signInReason::unreachable;
  return {};
}

result<gameAccount> exchangeMinecraft(httpClient& client, const jobContext& context,
                                      const std::string& clientID, const std::string& microsoftAccess,
                                      const std::string& microsoftRefresh) {
  // Xbox user authentication with the Microsoft access token.
  const jsonValue userRequest{
      {"Properties",
       {{"AuthMethod", "RPS"},
        {"SiteName", std::string(hosts::xboxUserAuthentication)},
        {"RpsTicket", "d=" + microsoftAccess}}},
      {"RelyingParty", std::string(hosts::xboxLiveRelyingParty)},
      {"TokenType", "JWT"},
  };
  xboxResponse user;
  auto answer =
      identityExchange(client, context, serviceURL(hosts::xboxUserAuthentication, "/user/authenticate"),
                       userRequest, "", user);
  if (!answer) return fail(answer.error());
  if (answer->status != 200 || user.Token.empty())
    return fail(signInError(std::string(xboxProfileText),
                            xboxRefusalReason(*answer, user.XErr, signInReason::xboxUser)));

  // XSTS authorization for the Minecraft services.
  const jsonValue xstsRequest{
      {"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", jsonValue::array({user.Token})}}},
      {"RelyingParty", std::string(hosts::minecraftRelyingParty)},
      {"TokenType", "JWT"},
  };
  xboxResponse xsts;
  answer = identityExchange(client, context, serviceURL(hosts::xboxSecureTokens, "/xsts/authorize"),
                            xstsRequest, "", xsts);
  if (!answer) return fail(answer.error());
  if (answer->status != 200 || xsts.Token.empty() || xsts.DisplayClaims.Xui.empty())
    return fail(signInError(formatted(xstsRefusedText, {answer->status, xsts.XErr}),
                            xboxRefusalReason(*answer, xsts.XErr, signInReason::xboxUser)));
  const xboxClaim& claim = xsts.DisplayClaims.Xui.front();

  // The Minecraft login with the Xbox identity.
  oauthReply login;
  auto code = identityRequest(
      client, context, serviceURL(hosts::minecraftServices, "/authentication/login_with_xbox"),
      jsonValue{{"identityToken", "XBL3.0 x=" + claim.Uhs + ";" + xsts.Token}}, "", login);
  if (!code) return fail(code.error());
  if (*code == 403 && lowerASCII(login.ErrorMessage).contains("invalid app registration"))
    return fail(signInError(std::string(appRegistrationText), signInReason::application));
  // Minecraft's services answer 403 to an application they have not let in, whatever the text.
  if (*code != 200 || login.Access.empty() || login.ExpiresIn <= 0)
    return fail(
        signInError(formatted(minecraftTokenText, {*code}),
                    *code == 403 ? std::string(signInReason::application) : refusalReason(*code, "")));

  // The Java Edition profile that the token plays as.
  minecraftProfile profile;
  code = identityRequest(client, context, serviceURL(hosts::minecraftServices, "/minecraft/profile"),
                         std::monostate{}, login.Access, profile);
  if (!code) return fail(code.error());
  if (*code != 200 || !isPlayerID(profile.ID) || !isPlayerName(profile.Name))
    return fail(signInError(std::string(noProfileText), refusalReason(*code, signInReason::noProfile)));

  gameAccount account;
  account.ClientID = clientID;
  account.PlayerID = profile.ID;
  account.XUID = claim.Xid;
  account.Name = profile.Name;
  account.Access = login.Access;
  account.Refresh = microsoftRefresh;
  // A lifetime beyond any real token's is capped, so an absurd answer cannot overflow the clock.
  const std::int64_t lifetime = std::min<std::int64_t>(login.ExpiresIn, longestTokenLifetime);
  account.Expires = std::chrono::system_clock::now() + std::chrono::seconds(lifetime);
  return account;
}

}  // namespace kestro
