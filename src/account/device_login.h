// Signing in with a device code: Microsoft's device authorization grant (RFC 8628). The player
// enters a short code at Microsoft's address, in any browser on any device, while the launcher
// asks the token endpoint at the interval Microsoft names. Nothing has to reach the launcher
// from outside, so it works where a VPN or security software keeps the browser's answer from
// the loopback callback. The tokens then go through the same Xbox and Minecraft chain.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "account/account.h"
#include "base/error.h"
#include "base/job_context.h"
#include "base/json.h"

namespace kestro {

inline constexpr std::string_view deviceGrantType = "urn:ietf:params:oauth:grant-type:device_code";
// A slow_down answer adds this to the interval, as the protocol says.
inline constexpr std::chrono::seconds slowDownStep{5};
// Without an interval in the answer the protocol's default applies.
inline constexpr std::chrono::seconds defaultDeviceInterval{5};
// However long Microsoft lets the code live, the sign-in gives up after this.
inline constexpr std::chrono::seconds longestDeviceWait{30 * 60};

// "https://login.microsoftonline.com/consumers/oauth2/v2.0/devicecode"
std::string deviceCodeURL();

// Microsoft's answer to the device code request.
struct deviceCodeReply {
  std::string DeviceCode;
  std::string UserCode;
  std::string VerificationURI;
  std::int64_t ExpiresIn = 0;  // seconds
  std::int64_t Interval = 0;   // seconds between two token requests
  std::string Error;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("device_code", &deviceCodeReply::DeviceCode),
                      jsonField("user_code", &deviceCodeReply::UserCode),
                      jsonField("verification_uri", &deviceCodeReply::VerificationURI),
                      jsonField("expires_in", &deviceCodeReply::ExpiresIn),
                      jsonField("interval", &deviceCodeReply::Interval),
                      jsonField("error", &deviceCodeReply::Error)};
  }
};

// Waits between two token requests; the context's error when it ends first. The launcher sleeps
// for the interval; tests note the interval and go on at once.
using devicePause = std::function<status(const jobContext& context, std::chrono::seconds interval)>;

// The "account-device" action: asks Microsoft for a device code and starts the task that waits
// for the player to enter it. A browser sign-in that is still waiting gives way to it. With
// loginPurpose::anotherAccount a player may be signed in already: the new one joins them, as after
// a browser sign-in that adds a player. Gives the notice for the page. Takes the account lock,
// never during the request.
result<std::string> startDeviceLogin(const accountHost& host, const std::string& clientID,
                                     devicePause pause = {},
                                     loginPurpose purpose = loginPurpose::firstAccount);

// What one waiting device code sign-in knows.
struct deviceLogin {
  std::string deviceCode;
  std::string clientID;
  std::chrono::seconds interval = defaultDeviceInterval;
  std::shared_ptr<const devicePrompt> prompt;
};

// Asks the token endpoint at the interval until the player has signed in, declined, or the code
// ran out; then the Xbox and Minecraft chain. Returns the account or why there is none.
result<gameAccount> pollDeviceToken(httpClient& http, const jobContext& context, const deviceLogin& login,
                                    const devicePause& pause);

}  // namespace kestro
