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

// A fixture of tests/fixtures/auth/, byte for byte.
std::string authFixture(const std::string& name);

// application/x-www-form-urlencoded text (or a query string) decoded; the first value of each
// key wins.
std::map<std::string, std::string> decodeForm(std::string_view text);

class fakeMicrosoft {
 public:
  // Installs every route of the chain on fake.
  explicit fakeMicrosoft(httpsFake& fake);

  // The player the Minecraft services answer with.
  std::string playerID = "0123456789abcdef0123456789abcdef";
  std::string playerName = "Steve";
  // The Minecraft access token of the documented login answer.
  static std::string minecraftAccess();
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

  httpsFake& fake_;
  mutable std::mutex mutex_;
  int counter_ = 0;
  std::map<std::string, issuedCode> codes_;
  std::map<std::string, std::string> refreshTokens_;  // token → application ID
  std::map<std::string, std::string> deviceCodes_;    // device code → application ID
  std::size_t devicePollsAnswered_ = 0;
  std::vector<std::string> accessTokens_;
};

}  // namespace kestro
