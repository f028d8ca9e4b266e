// What a game log must not carry off the machine when a player copies or shows it: the access
// token the launcher handed the game, session ids, JWT-shaped tokens and the player's own user
// name inside file paths.
#pragma once

#include <string>
#include <string_view>

namespace kestro {

// What stands where a secret was.
inline constexpr std::string_view redactedSecret = "<숨김>";
// What stands where a user name was inside a path: C:\Users\<사용자>\, /home/<사용자>/.
inline constexpr std::string_view redactedUserName = "<사용자>";

// The text with every secret and path user name replaced; everything else is left as it is.
std::string redactLog(std::string_view text);

}  // namespace kestro
