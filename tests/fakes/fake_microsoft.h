// The Microsoft identity platform, Xbox Live and the Minecraft services, played by the HTTPS
// fake with answers shaped like theirs (Microsoft's own Xbox mocks and a documented Minecraft
// login answer under tests/fixtures/auth/). The identity service checks what the real one
// checks: the code is used once, by the application and redirect URI it was issued for, with
// the verifier whose S256 challenge the browser brought.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "fakes/https_fake.h"
#include "net/http.h"

namespace kestro {

// The application ID the tests sign in with.
inline constexpr const char* testApplicationID = "1b5c7e2a-4d3f-4a8b-9c6d-0e1f2a3b4c5d";

// The player the Minecraft services answer with unless a test names another.
inline constexpr const char* firstPlayerID = "0123456789abcdef0123456789abcdef";

// A fixture of tests/fixtures/auth/, byte for byte.
std::string authFixture(const std::string& name);

// application/x-www-form-urlencoded text (or a query string) decoded; the first value of each
// key wins.
std::map<std::string, std::string> decodeForm(std::string_view text);

class fakeMicrosoft {
 public:
  // Installs every route of the chain on fake.
  explicit fakeMicrosoft(httpsFake& fake);
  ~fakeMicrosoft() { fake_.waitForAnswers(); }
  fakeMicrosoft(const fakeMicrosoft&) = delete;
  fakeMicrosoft& operator=(const fakeMicrosoft&) = delete;

  // The player the Minecraft services answer with: the one who signs in next. Each player who
  // signs in keeps the Minecraft token the login gave, and the profile answer for that token
  // stays that player's.
  std::string playerID = firstPlayerID;
  std::string playerName = "Steve";
  // The skin address the profile answer names (its "url"); empty: no skin at all.
  std::string skinURL;
  // The Minecraft access token of the documented login answer, which the first player gets.
  static std::string minecraftAccess();
  // The Minecraft token the login gives a player.
  static std::string minecraftAccessOf(const std::string& playerID);

  // Serves body on the texture host under /texture/<hash> and gives the address a profile
  // answer would name for it: http, as the Minecraft services write it.
  std::string serveSkin(const std::string& hash, fakeResponse body);
  // Whether a refresh answer carries a new refresh token.
  bool rotateRefreshTokens = true;

  // The device code sign-in: the answers the token endpoint gives for the device code, in
  // order, before it hands out tokens ("authorization_pending", "slow_down", "expired_token",
  // "authorization_declined"), and the interval in seconds the code request names.
  std::vector<std::string> devicePolls{"authorization_pending", "slow_down"};
  int deviceInterval = 5;
  static constexpr const char* deviceUserCode = "KSTR4XBZ";
  static constexpr const char* deviceAddress = "https://www.microsoft.com/link";

  // Plays the user in the browser on the authorization page the launcher opened: fetches it
  // from the identity host and returns where the identity service sends the browser next (the
  // redirect URI with the code and the state, or with error=access_denied when declined).
  result<std::string> authorize(httpClient& browser, const std::string& url, bool decline = false);

  // A Microsoft refresh token the identity service accepts, as a past sign-in would have left.
  std::string issueRefreshToken(const std::string& clientID);
  // A Microsoft access token the Xbox services accept.
  std::string issueAccessToken();

  // The Microsoft access tokens issued so far, in order.
  std::vector<std::string> accessTokens() const;

 private:
  struct issuedCode {
    std::string clientID;
    std::string redirectURI;
    std::string challenge;
  };

  fakeResponse token(const fakeRequest& request);
  fakeResponse issueTokens(const std::string& clientID, bool withRefresh);

  struct player {
    std::string id;
    std::string name;
    std::string skinURL;
  };

  httpsFake& fake_;
  mutable std::mutex mutex_;
  std::map<std::string, player> players_;  // by Minecraft access token
  int counter_ = 0;
  std::map<std::string, issuedCode> codes_;
  std::map<std::string, std::string> refreshTokens_;  // token → application ID
  std::map<std::string, std::string> deviceCodes_;    // device code → application ID
  std::size_t devicePollsAnswered_ = 0;
  std::vector<std::string> accessTokens_;
};

}  // namespace kestro
