// Why a sign-in failed, in the player's words: the cause, what to do and where. The chain's own
// message, with its status and Xbox numbers, stays underneath as the detail, so a player who
// writes to us still quotes the numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "base/error.h"
#include "base/json.h"

namespace kestro {

// The causes the sign-in names on its errors (error::reason). An Xbox refusal is "xbox:" and
// its XErr number.
namespace signInReason {
inline constexpr std::string_view throttled = "throttled";      // 429 after the retries
inline constexpr std::string_view unreachable = "unreachable";  // 5xx or no connection after the retries
inline constexpr std::string_view clock = "clock";              // Xbox refused, our clock is far off
inline constexpr std::string_view refreshRefused = "refresh";   // the refresh token expired or was revoked
inline constexpr std::string_view application = "application";  // Minecraft refuses the application ID
inline constexpr std::string_view noProfile = "profile";        // no Java Edition profile
inline constexpr std::string_view xboxUser = "xbox-user";       // Xbox user authentication refused
inline constexpr std::string_view callback = "callback";        // the browser never came back to the launcher
inline constexpr std::string_view tokenRefused = "token";       // the code was not exchanged for tokens
inline constexpr std::string_view declined = "declined";        // the player declined or cancelled
inline constexpr std::string_view deviceExpired = "device-expired";  // the device code ran out
}  // namespace signInReason

// The reason for an Xbox refusal with this XErr number.
std::string xboxReason(std::int64_t xerr);

// An error of the sign-in with its reason set.
error signInError(std::string text, std::string_view reason, errorKind kind = errorKind::other);

struct signInExplanation {
  std::string cause;   // what happened, one sentence
  std::string remedy;  // what to do
  std::string link;    // where to do it; empty when nowhere
  std::string detail;  // the chain's own message, with its numbers
  // The device code would get past it: the browser's way back to the launcher is blocked.
  bool deviceCode = false;

  bool operator==(const signInExplanation&) const = default;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("cause", &signInExplanation::cause),
                      jsonField("remedy", &signInExplanation::remedy),
                      jsonField("link", &signInExplanation::link, omitEmpty),
                      jsonField("detail", &signInExplanation::detail),
                      jsonField("deviceCode", &signInExplanation::deviceCode, omitEmpty)};
  }
};

// The explanation of a failed sign-in or token renewal: the entry of its reason, an Xbox number
// we do not know by a sentence that names it, anything else by a general sentence.
signInExplanation explainSignInFailure(const error& failure);

}  // namespace kestro
