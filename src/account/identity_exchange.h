// The requests of the Microsoft sign-in chain: Microsoft tokens, Xbox user authentication,
// XSTS authorization, the Minecraft login and the Minecraft profile. Every one goes through
// identityRequest, with the same fixed headers and answer limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "account/account.h"
#include "base/error.h"
#include "base/job_context.h"
#include "base/json.h"
#include "net/http.h"

namespace kestro {

inline constexpr std::string_view signInScope = "XboxLive.signin offline_access";
// The answers are small JSON documents; more than this is not an answer of theirs.
inline constexpr std::uint64_t identityAnswerLimit = 1 << 20;

// "https://login.microsoftonline.com/consumers/oauth2/v2.0/token"
std::string microsoftTokenURL();

// A Microsoft token answer, also the shape of the Minecraft login answer (which adds
// errorMessage).
struct oauthReply {
  std::string Access;
  std::string Refresh;
  std::int64_t ExpiresIn = 0;  // seconds
  std::string Error;
  std::string ErrorMessage;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("access_token", &oauthReply::Access),
                      jsonField("refresh_token", &oauthReply::Refresh),
                      jsonField("expires_in", &oauthReply::ExpiresIn), jsonField("error", &oauthReply::Error),
                      jsonField("errorMessage", &oauthReply::ErrorMessage)};
  }
};

struct xboxClaim {
  std::string Uhs;  // user hash
  std::string Xid;  // Xbox user id
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("Uhs", &xboxClaim::Uhs), jsonField("Xid", &xboxClaim::Xid)};
  }
};

struct xboxDisplayClaims {
  std::vector<xboxClaim> Xui;
  static constexpr auto jsonFields() { return std::tuple{jsonField("Xui", &xboxDisplayClaims::Xui)}; }
};

// An Xbox answer. XErr is 64 bits wide: Xbox error numbers such as 2148916233 do not fit 32.
struct xboxResponse {
  std::string Token;
  std::int64_t XErr = 0;
  xboxDisplayClaims DisplayClaims;
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("Token", &xboxResponse::Token), jsonField("XErr", &xboxResponse::XErr),
                      jsonField("DisplayClaims", &xboxResponse::DisplayClaims)};
  }
};

struct minecraftProfile {
  std::string ID;
  std::string Name;
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("ID", &minecraftProfile::ID), jsonField("Name", &minecraftProfile::Name)};
  }
};

// No body (a GET), form values (a form POST) or a JSON value (a JSON POST).
using formValues = std::map<std::string, std::string>;
using identityBody = std::variant<std::monostate, formValues, jsonValue>;

// A service that is busy (429) or failing (5xx), or a connection that fails, is asked this many
// times in all, with the growing pauses of the download client and the server's Retry-After.
inline constexpr int identityAttempts = 3;
// An Xbox refusal while our clock is this far from the service's is put down to the clock.
inline constexpr std::chrono::minutes clockTolerance{5};

// The status of an answer and how far its Date lies from our clock (service minus ours), when
// it named one.
struct identityAnswer {
  int status = 0;
  std::optional<std::chrono::system_clock::duration> clockOffset;
};

// Sends one request of the chain, trying a busy or failing service again, and decodes at most
// the first MiB of the last answer through decode. Returns its status; callers judge it. A
// request that cannot be sent (refused, cancelled, timed out) fails with "로그인 서버 연결 실패
// (host)." and keeps the cancelled or timed-out kind; an answer that does not decode is an
// error only with status 200.
result<identityAnswer> identityExchange(httpClient& client, const jobContext& context, const std::string& url,
                                        const identityBody& body, std::string_view bearer,
                                        const std::function<status(const jsonValue&)>& decode);

template <class T>
result<identityAnswer> identityExchange(httpClient& client, const jobContext& context, const std::string& url,
                                        const identityBody& body, std::string_view bearer, T& answer) {
  return identityExchange(client, context, url, body, bearer,
                          [&answer](const jsonValue& value) { return fromJSON(value, answer); });
}

// identityExchange for callers that judge the status alone.
result<int> identityRequest(httpClient& client, const jobContext& context, const std::string& url,
                            const identityBody& body, std::string_view bearer,
                            const std::function<status(const jsonValue&)>& decode);

template <class T>
result<int> identityRequest(httpClient& client, const jobContext& context, const std::string& url,
                            const identityBody& body, std::string_view bearer, T& answer) {
  return identityRequest(client, context, url, body, bearer,
                         [&answer](const jsonValue& value) { return fromJSON(value, answer); });
}

// The cause of a refusal that its status alone tells: a busy service (429) or a failing one
// (408, 5xx); empty for every other status.
std::string_view statusReason(int status);

// Microsoft tokens → Xbox user token → XSTS token → Minecraft token → Minecraft profile.
result<gameAccount> exchangeMinecraft(httpClient& client, const jobContext& context,
                                      const std::string& clientID, const std::string& microsoftAccess,
                                      const std::string& microsoftRefresh);

}  // namespace kestro
