#include "content/saved_servers.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>

#include "base/files.h"
#include "base/patterns.h"
#include "base/text.h"
#include "net/domain_names.h"

namespace kestro {

namespace {

constexpr std::string_view serverNotFoundText = "서버를 찾지 못했어요.";
constexpr std::string_view serverFormText = "서버 이름과 주소를 확인해 주세요. 예: play.example.com:25565";

bool isDecimal(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// IPv4 in dotted decimal: four parts of 0 to 255 without leading zeros.
bool isIPv4(std::string_view text) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // The length check runs before std::stoi, so a long run of digits cannot overflow it and
    // throw. 0 and 255 pass, while 256, 01 and an empty part fail.
    if (!isDecimal(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0') ||
        std::stoi(std::string(part)) > 255)
      return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

// IPv6 text form (RFC 4291): up to eight hex groups, one "::", an IPv4 tail allowed.
bool isIPv6(std::string_view text) {
  if (text.size() < 2) return false;
  int groups = 0;
  bool compressed = false;
  std::size_t at = 0;
  // A leading "::" is taken here because the loop would read it as an empty group and refuse it.
  if (text.starts_with("::")) {
    compressed = true;
    at = 2;
    if (at == text.size()) return true;
  } else if (text.front() == ':') {
    return false;
  }
  while (at < text.size()) {
    std::size_t end = text.find(':', at);
    std::string_view group =
        text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (end == std::string_view::npos && group.find('.') != std::string_view::npos) {
      if (!isIPv4(group)) return false;
      groups += 2;
      break;
    }
    if (group.empty() || group.size() > 4 ||
        group.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
      return false;
    ++groups;
    if (end == std::string_view::npos) break;
    // Two colons in a row are the "::" and are skipped together; in 1::2 the next group starts at
    // the 2. A second "::" is refused, since it would be unclear how many zero groups each one
    // covers.
    if (end + 1 < text.size() && text[end + 1] == ':') {
      if (compressed) return false;
      compressed = true;
      at = end + 2;
      if (at == text.size()) break;
    } else {
      at = end + 1;
      if (at == text.size()) return false;  // a trailing single colon
    }
  }
  // A "::" has to stand for at least one group, so with it at most seven may be written out;
  // without it there must be exactly eight.
  return compressed ? groups < 8 : groups == 8;
}

// The zoned flag is set only together with parsed, so a caller can tell fe80::1%eth0, an address
// with a zone, from text that is no address at all.
struct ipAddress {
  bool parsed = false;
  bool zoned = false;
};

ipAddress parseIP(std::string_view text) {
  if (isIPv4(text)) return {true, false};
  auto percent = text.find('%');
  if (percent != std::string_view::npos) {
    // A zone only goes with IPv6, and must name something.
    bool parsed = percent + 1 < text.size() && isIPv6(text.substr(0, percent));
    return {parsed, parsed};
  }
  return {isIPv6(text), false};
}

// host:port the usual way: brackets around an IPv6 host, exactly one colon otherwise.
std::optional<std::pair<std::string_view, std::string_view>> splitHostPort(std::string_view address) {
  std::string_view host, port;
  if (address.starts_with("[")) {
    auto close = address.find(']');
    if (close == std::string_view::npos || close + 1 >= address.size() || address[close + 1] != ':')
      return std::nullopt;
    host = address.substr(1, close - 1);
    port = address.substr(close + 2);
    if (host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  } else {
    // The caller has already found a colon in the address. Without one, colon + 1 would wrap to 0
    // and host and port would both be the whole text.
    auto colon = address.rfind(':');
    host = address.substr(0, colon);
    port = address.substr(colon + 1);
    if (host.find(':') != std::string_view::npos) return std::nullopt;  // too many colons
    if (host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  }
  if (port.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  return std::pair{host, port};
}

// Digits come out lowest first and are put in front: 71 gives z (35), then 1, so "1z". The loop
// body runs before the test, so 0 gives "0" and not an empty string.
std::string base36(unsigned long long value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36]);
    value /= 36;
  } while (value);
  return digits;
}

// What is wrong with a name, in the words of the form; empty when nothing is.
std::string serverNameProblem(const std::string& name) {
  auto points = codePoints(name);
  if (points.empty()) return "서버 이름을 입력해 주세요.";
  if (points.size() > 40) return "서버 이름은 40자까지 쓸 수 있어요.";
  for (char32_t c : points)
    if (c <= 31 || (c >= 127 && c <= 159)) return "서버 이름에 탭이나 줄바꿈 같은 제어 문자는 쓸 수 없어요.";
  return "";
}

constexpr std::string_view portProblemText = "포트는 1부터 65535까지예요.";
constexpr std::string_view zoneProblemText = "IPv6 주소에는 영역(%) 표시를 붙일 수 없어요.";

std::string hostProblem(std::string_view host) {
  if (auto ip = parseIP(host); ip.parsed) return ip.zoned ? std::string(zoneProblemText) : "";
  if (host.ends_with('.')) host.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    auto dot = host.find('.', start);
    if (!isHostLabel(
            host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)))
      return "호스트 이름은 영문, 숫자, 하이픈으로 된 부분을 점으로 이어 적어 주세요 (각 부분 63자까지).";
    if (dot == std::string_view::npos) return "";
    start = dot + 1;
  }
}

// The host and the port as written; nullopt when the address has a port part that cannot be
// split off. A whole IP address is a host without a port, even an IPv6 one full of colons.
std::optional<std::pair<std::string_view, std::string_view>> hostAndPort(std::string_view address) {
  if (parseIP(address).parsed) return std::pair{address, std::string_view{}};
  if (address.find(':') == std::string_view::npos) return std::pair{address, std::string_view{}};
  return splitHostPort(address);
}

}  // namespace

std::string serverAddressProblem(std::string_view address) {
  if (address.empty()) return "서버 주소를 입력해 주세요.";
  if (address.size() > 255) return "서버 주소는 255바이트까지 쓸 수 있어요.";
  if (auto ip = parseIP(address); ip.parsed) return ip.zoned ? std::string(zoneProblemText) : "";
  auto split = hostAndPort(address);
  if (!split)
    return "서버 주소는 호스트 또는 호스트:포트로 적어 주세요. IPv6 주소에 포트를 붙일 때는 [::1]:25565처럼 "
           "적어요.";
  if (address.find(':') != std::string_view::npos) {
    if (!isDecimal(split->second) || split->second.size() > 5) return std::string(portProblemText);
    int port = std::stoi(std::string(split->second));
    if (port < 1 || port > 65535) return std::string(portProblemText);
  }
  return hostProblem(split->first);
}

bool validServerAddress(std::string_view address) { return serverAddressProblem(address).empty(); }

result<std::string> asciiServerAddress(std::string_view address) {
  auto split = hostAndPort(address);
  if (!split) return std::string(address);  // nothing to convert; the check says what is wrong
  // IDNA's mapping drops or folds some ASCII characters (a space vanishes): an ASCII character
  // that a host name cannot hold is left for the host check to name.
  if (std::ranges::any_of(
          split->first, [](unsigned char c) { return c < 0x80 && !std::isalnum(c) && c != '-' && c != '.'; }))
    return std::string(address);
  auto host = asciiHostName(split->first);
  if (!host)
    return fail(wrapError("한글 도메인 이름을 주소로 바꿀 수 없어요. 글자를 확인해 주세요", host.error()));
  if (*host == split->first) return std::string(address);
  return *host + std::string(address.substr(split->first.size()));
}

std::optional<serverHostPort> splitServerAddress(std::string_view address) {
  if (!validServerAddress(address)) return std::nullopt;
  auto split = hostAndPort(address);
  serverHostPort out{std::string(split->first), std::nullopt, parseIP(split->first).parsed};
  if (!split->second.empty()) out.port = static_cast<std::uint16_t>(std::stoi(std::string(split->second)));
  return out;
}

result<std::vector<savedServer>> servers(const dataPaths& paths) {
  std::vector<savedServer> list;
  if (auto read = readJSON(paths.serversFile(), list); !read) {
    // Other read failures are passed on, so a later save stops instead of replacing an unreadable
    // list with a new one.
    if (read.error().is(errorKind::notFound)) return std::vector<savedServer>{};
    return fail(read.error());
  }
  // The id changes only in memory here; the file takes it over the next time the list is written.
  for (auto& server : list)
    if (server.Profile == "performance") server.Profile = "client";
  return list;
}

namespace {

// The stored list and the position of the server with this id (the end when none has it).
struct storedServers {
  std::vector<savedServer> list;
  // Points into the list above. Moving the vector keeps iterators to its elements valid, but in a
  // copy of this struct it would still point into the original's list.
  std::vector<savedServer>::iterator found;
};

result<storedServers> readWithServer(const dataPaths& paths, std::string_view id) {
  auto list = servers(paths);
  if (!list) return fail(list.error());
  storedServers stored{std::move(*list), {}};
  // An empty id matches nothing, not even a stored entry whose own ID is empty.
  stored.found = std::find_if(stored.list.begin(), stored.list.end(),
                              [&](const savedServer& server) { return !id.empty() && server.ID == id; });
  return stored;
}

}  // namespace

result<serverToJoin> findServerToJoin(const dataPaths& paths, std::string_view id) {
  auto stored = readWithServer(paths, id);
  if (!stored) return fail(stored.error());
  if (stored->found == stored->list.end()) return fail(std::string(serverNotFoundText));
  // The file may have been edited by hand since the address was checked on saving.
  auto address = asciiServerAddress(stored->found->Address);
  if (!address || !validServerAddress(*address)) return fail("저장된 서버 주소가 잘못됐어요.");
  auto bound = findProfile(paths, stored->found->Profile);
  if (!bound) return fail(bound.error());
  return serverToJoin{*stored->found, std::move(*bound), std::move(*address)};
}

status saveServer(const dataPaths& paths, const serverDraft& draft) {
  auto stored = readWithServer(paths, draft.Item);
  if (!stored) return fail(stored.error());
  std::string name = trimSpace(draft.Name);
  std::string address = trimSpace(draft.Address);
  // The form's own message first, then what exactly is wrong, field by field.
  std::string problem = serverNameProblem(name);
  if (problem.empty() && address.size() > 255) problem = serverAddressProblem(address);
  if (problem.empty()) {
    auto ascii = asciiServerAddress(address);
    problem = ascii ? serverAddressProblem(*ascii) : ascii.error().text;
  }
  if (!problem.empty()) return fail(std::string(serverFormText) + " " + problem);
  auto bound = findProfile(paths, draft.Profile);
  if (!bound) return fail(bound.error());
  if (!draft.Item.empty()) {
    if (stored->found == stored->list.end()) return fail(std::string(serverNotFoundText));
    *stored->found = savedServer{draft.Item, name, address, bound->ID};
  } else {
    if (stored->list.size() >= maxSavedServers) return fail("서버는 최대 100개까지 저장할 수 있어요.");
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    stored->list.push_back(
        savedServer{base36(static_cast<unsigned long long>(nanoseconds)), name, address, bound->ID});
  }
  return writeJSON(paths.serversFile(), stored->list);
}

status deleteServer(const dataPaths& paths, std::string_view id) {
  auto stored = readWithServer(paths, id);
  if (!stored) return fail(stored.error());
  // An unknown or empty id is an error and leaves the file untouched.
  if (stored->found == stored->list.end()) return fail(std::string(serverNotFoundText));
  stored->list.erase(stored->found);
  return writeJSON(paths.serversFile(), stored->list);
}

result<std::size_t> rebindServers(const dataPaths& paths, std::string_view fromProfile,
                                  std::string_view toProfile) {
  auto stored = servers(paths);
  if (!stored) return fail(stored.error());
  std::size_t moved = 0;
  for (savedServer& server : *stored) {
    if (server.Profile != fromProfile) continue;
    server.Profile = std::string(toProfile);
    ++moved;
  }
  // A list that names the profile nowhere is left as it was, file and all.
  if (moved == 0) return moved;
  if (auto written = writeJSON(paths.serversFile(), *stored); !written) return fail(written.error());
  return moved;
}

}  // namespace kestro
