// Host names as DNS carries them: an internationalised name (한글도메인.kr) turned into its ASCII
// form (xn--…) by the platform's IDNA conversion, and the SRV record a game server list looks up.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestro {

// The host's ASCII form: an ASCII host comes back as it is (its syntax is the caller's to check);
// one with other characters is converted by IDNA 2008 with the Unicode mapping of UTS #46, and
// a name that IDNA refuses is an error with the converter's own words.
result<std::string> asciiHostName(std::string_view host);

// The one target an SRV answer points at: the host without its final dot, and the port.
struct srvTarget {
  std::string host;
  std::uint16_t port = 0;
  bool operator==(const srvTarget&) const = default;
};

// Asks DNS for the SRV record of name; none when there is no record, the lookup failed or it did
// not answer within limit. Of several records the one of the lowest priority value is taken, as
// the game does.
using srvResolver =
    std::function<std::optional<srvTarget>(const std::string& name, std::chrono::milliseconds limit)>;

// The system's resolver: res_query on POSIX, DnsQuery_W on Windows.
std::optional<srvTarget> systemSrvLookup(const std::string& name, std::chrono::milliseconds limit);

inline constexpr std::uint16_t defaultGamePort = 25565;
inline constexpr auto srvLookupLimit = std::chrono::milliseconds(3000);

// Where the game's server list connects for a host written without a port: the target of the
// record _minecraft._tcp.<host>, else the host itself on 25565. A resolver that has not answered
// within limit is left behind and the host as written is used, so a broken DNS never holds up
// the start for longer than that.
srvTarget serverEndpoint(const std::string& host, const srvResolver& resolve,
                         std::chrono::milliseconds limit = srvLookupLimit);

}  // namespace kestro
