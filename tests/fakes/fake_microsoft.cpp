/*
 * Answers the sign-in chain from Microsoft through Xbox to the Minecraft profile, refusing
 * requests that lack what the step before should have supplied. An authorization code or device
 * code is traded at the token route for a Microsoft access token, which the Xbox user route looks
 * up; the XSTS and Minecraft login routes then compare against fixed test tokens. The login
 * records a player under its Minecraft token, and the profile route finds the player by it. Codes,
 * tokens and players are shared between requests under mutex_, which issueTokens expects its
 * caller to hold. Refresh and access tokens can also be issued directly, with no sign-in before
 * them.
 */
#include "fakes/fake_microsoft.h"

#include <mbedtls/base64.h>
#include <mbedtls/sha256.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestro {

namespace {

constexpr const char* identityHost = "login.microsoftonline.com";
constexpr const char* userHost = "user.auth.xboxlive.com";
constexpr const char* xstsHost = "xsts.auth.xboxlive.com";
constexpr const char* minecraftHost = "api.minecraftservices.com";
// Requests are compared with this text as a whole, so the same scopes in another order are
// refused.
constexpr const char* scope = "XboxLive.signin offline_access";

fakeResponse json(int status, const jsonValue& body) {
  return fakeResponse{status, body.dump(), {{"Content-Type", "application/json"}}};
}

fakeResponse fixtureAnswer(int status, const std::string& name) {
  return fakeResponse{status, authFixture(name), {{"Content-Type", "application/json"}}};
}

// The S256 challenge as the identity service computes it, independently of the launcher's code.
std::string s256(const std::string& verifier) {
  unsigned char digest[32];
  // The 32 digest bytes encode to 44 characters and a closing zero, which fits in 64.
  unsigned char encoded[64] = {};
  std::size_t length = 0;
  // The closing 0 selects SHA-256; a 1 would give SHA-224.
  if (mbedtls_sha256_ret(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest,
                         0) != 0 ||
      mbedtls_base64_encode(encoded, sizeof encoded, &length, digest, sizeof digest) != 0)
    throw std::runtime_error("fake Microsoft: the S256 challenge could not be computed");
  std::string text(reinterpret_cast<char*>(encoded), length);
  // Turns plain Base64 into the URL form that the challenge uses: "+" and "/" are swapped here and
  // the padding is dropped below, which leaves 43 of the 44 characters.
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // In form encoding a plus is a space; a real plus arrives as "%2B".
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
               hexValue(text[i + 2]) >= 0) {
      // "%2F" gives 2 * 16 + 15 = 47, the slash. The loop's own step passes the percent sign and
      // the extra 2 passes the digits.
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      // A broken escape, such as "%G1" or a "%4" at the end of the text, is kept as it stands.
      out += text[i];
    }
  }
  return out;
}

std::string query(const fakeRequest& request) {
  auto mark = request.target.find('?');
  return mark == std::string::npos ? "" : request.target.substr(mark + 1);
}

}  // namespace

std::string authFixture(const std::string& name) {
  std::ifstream in(std::string(KESTRO_TEST_SOURCE_DIR) + "/fixtures/auth/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("missing auth fixture " + name);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::string> decodeForm(std::string_view text) {
  std::map<std::string, std::string> values;
  while (!text.empty()) {
    auto amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    // Doubled or trailing ampersands, as in "a=1&&b=2", leave empty pairs that name nothing.
    if (pair.empty()) continue;
    auto equals = pair.find('=');
    std::string key = percentDecode(pair.substr(0, equals));
    std::string value = equals == std::string_view::npos ? "" : percentDecode(pair.substr(equals + 1));
    // emplace keeps the first value of a repeated key: "a=1&a=2" gives "1". A key without an
    // equals sign gets an empty value.
    values.emplace(std::move(key), std::move(value));
  }
  return values;
}

std::string fakeMicrosoft::minecraftAccess() {
  return jsonValue::parse(
      authFixture("login_with_xbox.response.third-party-doc-example.json"))["access_token"];
}

// The routes capture this, so the object must stay alive and in place for as long as the fake may
// answer requests.
fakeMicrosoft::fakeMicrosoft(httpsFake& fake) : fake_(fake) {
  fake_.route(identityHost, "/consumers/oauth2/v2.0/authorize", [this](const fakeRequest& request) {
    auto values = decodeForm(query(request));
    const std::string redirect = values["redirect_uri"];
    // Reading a missing parameter from the map gives an empty string, so absent and empty are
    // refused alike. The redirect must name localhost with a port, but which port is left open.
    if (values["response_type"] != "code" || values["code_challenge_method"] != "S256" ||
        values["code_challenge"].empty() || values["scope"] != scope || values["state"].empty() ||
        values["client_id"].empty() || !redirect.starts_with("http://localhost:"))
      return fakeResponse{400, "AADSTS900144: The request body must contain a valid parameter.", {}};
    std::lock_guard lock(mutex_);
    std::string code = "M.C" + std::to_string(++counter_) + ".fake-code";
    // The token route later compares the client, redirect address and verifier with what is kept
    // here.
    codes_[code] = issuedCode{values["client_id"], redirect, values["code_challenge"]};
    // The sign-in page, reduced to where its two buttons lead.
    return json(200, {{"accept", redirect + "?code=" + code + "&state=" + values["state"]},
                      {"decline", redirect + "?error=access_denied&error_description=The+user+has+denied" +
                                      "&state=" + values["state"]}});
  });
  fake_.route(
      identityHost, "/consumers/oauth2/v2.0/devicecode",
      [this](const fakeRequest& request) {
        auto form = decodeForm(request.body);
        if (request.header("Content-Type") != "application/x-www-form-urlencoded" ||
            form["client_id"].empty())
          return json(400, {{"error", "invalid_request"}});
        if (form["scope"] != scope) return json(400, {{"error", "invalid_scope"}});
        std::lock_guard lock(mutex_);
        std::string device = "DAQABAAEAAAD.fake-device-code-" + std::to_string(++counter_);
        deviceCodes_[device] = form["client_id"];
        // The scripted poll answers belong to no single device code: a new code starts the script
        // again from its first answer.
        devicePollsAnswered_ = 0;
        return json(
            200, {{"user_code", deviceUserCode},
                  {"device_code", device},
                  {"verification_uri", deviceAddress},
                  {"expires_in", 900},
                  {"interval", deviceInterval},
                  {"message", std::string("To sign in, use a web browser to open the page ") + deviceAddress +
                                  " and enter the code " + deviceUserCode + " to authenticate."}});
      },
      "POST");
  fake_.route(
      identityHost, "/consumers/oauth2/v2.0/token",
      [this](const fakeRequest& request) { return token(request); }, "POST");

  fake_.route(
      userHost, "/user/authenticate",
      [this](const fakeRequest& request) {
        // With exceptions turned off, a malformed body becomes a value that is not an object and
        // gets the ordinary refusal.
        auto body = jsonValue::parse(request.body, nullptr, false);
        // accessTokens takes the lock itself and returns a copy, so this handler must not hold
        // mutex_ here and can search without it.
        const auto tokens = accessTokens();
        bool known = false;
        if (body.is_object() && body["Properties"].is_object() && body["Properties"]["RpsTicket"].is_string())
          for (const auto& token : tokens) known = known || body["Properties"]["RpsTicket"] == "d=" + token;
        // known has to be tested first. It is true only when the body and its Properties are
        // objects, which the lookups after it depend on.
        if (!known || body["Properties"]["AuthMethod"] != "RPS" ||
            body["Properties"]["SiteName"] != userHost ||
            body["RelyingParty"] != "http://auth.xboxlive.com" || body["TokenType"] != "JWT" ||
            request.header("x-xbl-contract-version") != "1")
          return fakeResponse{400, "", {}};
        return fixtureAnswer(200, "xboxlive-user-authenticate.response.ms-mock.json");
      },
      "POST");

  fake_.route(
      xstsHost, "/xsts/authorize",
      [](const fakeRequest& request) {
        auto body = jsonValue::parse(request.body, nullptr, false);
        // The whole array is compared, so a second token beside the expected one is refused too.
        if (!body.is_object() || body["Properties"]["UserTokens"] != jsonValue::array({"TestToken"}) ||
            body["Properties"]["SandboxId"] != "RETAIL" ||
            body["RelyingParty"] != "rp://api.minecraftservices.com/" || body["TokenType"] != "JWT")
          return fixtureAnswer(401, "xsts-authorize.error-XErr-2148916233.ms-mock.json");
        return fixtureAnswer(200, "xsts-authorize.response.ms-mock.json");
      },
      "POST");

  fake_.route(
      minecraftHost, "/authentication/login_with_xbox",
      [this](const fakeRequest& request) {
        auto body = jsonValue::parse(request.body, nullptr, false);
        // The identity token joins the user hash and the XSTS token with a semicolon, and both
        // have to match.
        if (!body.is_object() || body["identityToken"] != "XBL3.0 x=TestXboxUserHash;TestToken")
          return json(
              401, {{"path", "/authentication/login_with_xbox"}, {"errorMessage", "Invalid identity token"}});
        auto answer = jsonValue::parse(authFixture("login_with_xbox.response.third-party-doc-example.json"));
        const std::string access = minecraftAccessOf(playerID);
        answer["access_token"] = access;
        std::lock_guard lock(mutex_);
        // From here on the profile route can tell by the token alone which player is asking.
        players_[access] = player{playerID, playerName, skinURL};
        return json(200, answer);
      },
      "POST");

  fake_.route(minecraftHost, "/minecraft/profile", [this](const fakeRequest& request) {
    const std::string authorization = request.header("Authorization");
    // This player is the answer when the documented token is used without a login recorded for it.
    player answered{playerID, playerName, skinURL};
    {
      std::lock_guard lock(mutex_);
      // Position 7 is just behind "Bearer ". A header without that prefix finds no player, fails
      // the comparison below as well, and gets the 401.
      auto known =
          authorization.starts_with("Bearer ") ? players_.find(authorization.substr(7)) : players_.end();
      if (known != players_.end())
        answered = known->second;
      else if (authorization != "Bearer " + minecraftAccess())
        return fakeResponse{401, "", {}};
    }
    // A player without a skin gets an empty list, not a missing key.
    jsonValue skins = jsonValue::array();
    // Shaped like the services' answer: the texture address in http, the skin's own id and state.
    if (!answered.skinURL.empty())
      skins.push_back({{"id", "6a6e65e5-76dd-4c3c-a625-162924514568"},
                       {"state", "ACTIVE"},
                       {"url", answered.skinURL},
                       {"textureKey", answered.skinURL.substr(answered.skinURL.rfind('/') + 1)},
                       {"variant", "CLASSIC"}});
    return json(
        200, {{"id", answered.id}, {"name", answered.name}, {"skins", skins}, {"capes", jsonValue::array()}});
  });
}

std::string fakeMicrosoft::minecraftAccessOf(const std::string& id) {
  // The first player keeps the documented answer's token exactly.
  if (id == firstPlayerID) return minecraftAccess();
  // The id at the end gives each further player a token of its own, so one login does not
  // overwrite another's entry.
  return minecraftAccess() + "." + id;
}

std::string fakeMicrosoft::serveSkin(const std::string& hash, fakeResponse body) {
  fake_.serve("textures.minecraft.net", "/texture/" + hash, std::move(body));
  // The address returned is http although the file sits on the HTTPS fake, so a client has to
  // change the scheme before it downloads.
  return "http://textures.minecraft.net/texture/" + hash;
}

fakeResponse fakeMicrosoft::issueTokens(const std::string& clientID, bool withRefresh) {
  // Called with mutex_ held.
  ++counter_;
  std::string access = "EwB4A8l6BAAU.fake-microsoft-access-" + std::to_string(counter_);
  // Access tokens add up: issuing a new one leaves the earlier ones acceptable to the Xbox user
  // route.
  accessTokens_.push_back(access);
  jsonValue answer{{"token_type", "Bearer"},
                   {"scope", scope},
                   {"expires_in", 3600},
                   {"ext_expires_in", 3600},
                   {"access_token", access}};
  // Without a refresh token in the answer, the client has to keep the one it already has.
  if (withRefresh) {
    std::string refresh = "M.C5" + std::to_string(counter_) + ".fake-microsoft-refresh";
    refreshTokens_[refresh] = clientID;
    answer["refresh_token"] = refresh;
  }
  return json(200, answer);
}

fakeResponse fakeMicrosoft::token(const fakeRequest& request) {
  if (request.header("Content-Type") != "application/x-www-form-urlencoded")
    return json(400, {{"error", "invalid_request"}});
  auto form = decodeForm(request.body);
  auto refused = [](std::string what) {
    return json(400, {{"error", "invalid_grant"}, {"error_description", std::move(what)}});
  };
  // The lock covers lookup, erasing and issuing as one step, so two requests with the same code
  // cannot both get tokens.
  std::lock_guard lock(mutex_);
  // The device code grant names no scope: the code request did.
  if (form["grant_type"] == "urn:ietf:params:oauth:grant-type:device_code") {
    auto found = deviceCodes_.find(form["device_code"]);
    if (found == deviceCodes_.end() || found->second != form["client_id"])
      return json(400, {{"error", "bad_verification_code"}});
    // The script is played before any tokens are given: with two answers in devicePolls the first
    // two polls get those errors and the third gets tokens. An empty script succeeds at once.
    if (devicePollsAnswered_ < devicePolls.size()) {
      const std::string answer = devicePolls[devicePollsAnswered_++];
      // An expired or declined code stays so: the player starts over.
      if (answer == "expired_token" || answer == "authorization_declined") --devicePollsAnswered_;
      return json(400, {{"error", answer}, {"error_description", "AADSTS70016: " + answer}});
    }
    // The client id is copied out because erasing the entry ends the life of what found points to.
    const std::string clientID = found->second;
    deviceCodes_.erase(found);  // the tokens are handed out once
    return issueTokens(clientID, true);
  }
  if (form["scope"] != scope) return json(400, {{"error", "invalid_scope"}});
  if (form["grant_type"] == "authorization_code") {
    auto found = codes_.find(form["code"]);
    if (found == codes_.end()) return refused("AADSTS70000: the code is not valid or was used already");
    // The copy lets the code be erased before the checks, so an attempt with the wrong client,
    // redirect address or verifier uses the code up too.
    issuedCode issued = found->second;
    codes_.erase(found);  // a code works once
    if (form["client_id"] != issued.clientID)
      return refused("AADSTS70000: the code was issued to another application");
    if (form["redirect_uri"] != issued.redirectURI)
      return refused("AADSTS50148: the redirect URI does not match");
    if (s256(form["code_verifier"]) != issued.challenge)
      return refused("AADSTS501481: the code verifier does not match");
    return issueTokens(issued.clientID, true);
  }
  if (form["grant_type"] == "refresh_token") {
    auto found = refreshTokens_.find(form["refresh_token"]);
    if (found == refreshTokens_.end() || found->second != form["client_id"])
      return refused("AADSTS70000: the refresh token is not valid");
    // With rotateRefreshTokens set the answer carries a new refresh token. The one that was sent
    // stays in the map either way and can be used again.
    return issueTokens(found->second, rotateRefreshTokens);
  }
  return json(400, {{"error", "unsupported_grant_type"}});
}

// Plays the player at the sign-in page: it loads the page and returns where the chosen button
// leads. It does not follow that address, so the caller has to request it to complete the
// redirect.
result<std::string> fakeMicrosoft::authorize(httpClient& browser, const std::string& url, bool decline) {
  httpRequest request;
  request.url = url;
  auto page = browser.send(request, {}, 1 << 20);
  if (!page) return fail(page.error());
  if (page->status != 200)
    return fail("authorization page: HTTP " + std::to_string(page->status) + ": " + page->body);
  auto buttons = jsonValue::parse(page->body);
  return buttons[decline ? "decline" : "accept"].get<std::string>();
}

std::string fakeMicrosoft::issueRefreshToken(const std::string& clientID) {
  std::lock_guard lock(mutex_);
  // The token is registered just like one from a real exchange, so the refresh grant accepts it
  // for this client and no other.
  std::string refresh = "M.C5-past-sign-in-" + std::to_string(++counter_);
  refreshTokens_[refresh] = clientID;
  return refresh;
}

std::string fakeMicrosoft::issueAccessToken() {
  std::lock_guard lock(mutex_);
  std::string access = "EwB4A8l6BAAU.fake-microsoft-access-" + std::to_string(++counter_);
  // Joining the same list as exchanged tokens is what makes the Xbox user route accept this one.
  accessTokens_.push_back(access);
  return access;
}

std::vector<std::string> fakeMicrosoft::accessTokens() const {
  // The copy is made under the lock, so callers can go through it while requests add more tokens.
  std::lock_guard lock(mutex_);
  return accessTokens_;
}

}  // namespace kestro
