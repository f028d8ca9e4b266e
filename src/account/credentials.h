// Protection of the stored account for the current user. Windows: the system's data protection
// (DPAPI), bound to the Windows user. Elsewhere: AES-256-GCM under a random per-user key kept
// in the user's configuration folder, outside the data directory, so a copied data directory
// does not carry what opens it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestro {

inline constexpr std::string_view emptyAccountDataText = "계정 데이터가 비어 있습니다.";

enum class accountProtection { protect, unprotect };

// The shared body of protecting and unprotecting: refuses empty data, runs the operation and
// hands back bytes the program owns. Data protected by another user, on another machine or
// under another key does not unprotect.
result<std::string> transformAccount(accountProtection operation, std::string_view bytes);

// Called as a sign-in starts. A key that is damaged can open nothing it protected, and would
// refuse every later save, so the account could never be stored again: the damaged key is
// moved aside (kept beside it, named with the date and time) and a new one is made. Gives the
// notice that tells the user so, or nothing when the key was usable or not there yet. A key
// that cannot be read at all (permissions) is not judged damaged and its error is returned.
// DPAPI keeps its key out of reach, so on Windows there is never anything to do.
result<std::optional<std::string>> renewDamagedAccountKey();

inline result<std::string> protectAccount(std::string_view bytes) {
  return transformAccount(accountProtection::protect, bytes);
}
inline result<std::string> unprotectAccount(std::string_view bytes) {
  return transformAccount(accountProtection::unprotect, bytes);
}

}  // namespace kestro
