#include "content/saved_servers.h"

#include <chrono>
#include <optional>

#include "base/files.h"
#include "base/patterns.h"
#include "base/text.h"

namespace kestro {

namespace {

constexpr std::string_view serverNotFoundText = "서버를 찾지 못했어요.";

bool isDecimal(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// IPv4 in dotted decimal: four parts of 0 to 255 without leading zeros.
bool isIPv4(std::string_view text) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!isDecimal(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0') || std::stoi(std::string(part)) > 255)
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
  if (text.starts_with("::")) {
    compressed = true;
    at = 2;
    if (at == text.size()) return true;
  } else if (text.front() == ':') {
    return false;
  }
  while (at < text.size()) {
    std::size_t end = text.find(':', at);
    std::string_view group = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (end == std::string_view::npos && group.find('.') != std::string_view::npos) {
      if (!isIPv4(group)) return false;
      groups += 2;
      break;
    }
    if (group.empty() || group.size() > 4 || group.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
      return false;
    ++groups;
    if (end == std::string_view::npos) break;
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
  return compressed ? groups < 8 : groups == 8;
}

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
    if (close == std::string_view::npos || close + 1 >= address.size() || address[close + 1] != ':') return std::nullopt;
    host = address.substr(1, close - 1);
    port = address.substr(close + 2);
    if (host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  } else {
    auto colon = address.rfind(':');
    host = address.substr(0, colon);
    port = address.substr(colon + 1);
    if (host.find(':') != std::string_view::npos) return std::nullopt;  // too many colons
    if (host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  }
  if (port.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  return std::pair{host, port};
}

std::string base36(unsigned long long value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36]);
    value /= 36;
  } while (value);
  return digits;
}

bool validServerName(const std::string& name) {
  auto points = codePoints(name);
  if (points.empty() || points.size() > 40) return false;
  for (char32_t c : points)
    if (c <= 31 || (c >= 127 && c <= 159)) return false;
  return true;
}

}  // namespace

bool validServerAddress(std::string_view address) {
  if (address.empty() || address.size() > 255) return false;
  if (auto ip = parseIP(address); ip.parsed) return !ip.zoned;
  std::string_view host = address;
  if (address.find(':') != std::string_view::npos) {
    auto split = splitHostPort(address);
    if (!split || !isDecimal(split->second) || split->second.size() > 5) return false;
    int port = std::stoi(std::string(split->second));
    if (port < 1 || port > 65535) return false;
    host = split->first;
  }
  if (auto ip = parseIP(host); ip.parsed) return !ip.zoned;
  if (host.ends_with('.')) host.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    auto dot = host.find('.', start);
    if (!isHostLabel(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)))
      return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

result<std::vector<savedServer>> servers(const dataPaths& paths) {
  std::vector<savedServer> list;
  if (auto read = readJSON(paths.serversFile(), list); !read) {
    if (read.error().is(errorKind::notFound)) return std::vector<savedServer>{};
    return fail(read.error());
  }
  for (auto& server : list)
    if (server.Profile == "performance") server.Profile = "client";
  return list;
}

result<jsonValue> serverAction(const dataPaths& paths, const action& request, const serverHandOver& handOver) {
  auto list = servers(paths);
  if (!list) return fail(list.error());
  auto found = list->end();
  if (!request.Item.empty())
    for (auto it = list->begin(); it != list->end(); ++it)
      if (it->ID == request.Item) {
        found = it;
        break;
      }

  if (request.Action == "server-play" || request.Action == "server-official") {
    if (found == list->end()) return fail(std::string(serverNotFoundText));
    if (!validServerAddress(found->Address)) return fail("저장된 서버 주소가 잘못됐어요.");
    auto bound = findProfile(paths, found->Profile);
    if (!bound) return fail(bound.error());
    if (request.Action == "server-play") return handOver.play(*bound, found->Address);
    return handOver.official(*bound);
  }

  if (request.Action == "server-save") {
    std::string name = trimSpace(request.Name);
    std::string address = trimSpace(request.Address);
    if (!validServerName(name) || !validServerAddress(address))
      return fail("서버 이름과 주소를 확인해 주세요. 예: play.example.com:25565");
    auto bound = findProfile(paths, request.ID);
    if (!bound) return fail(bound.error());
    if (!request.Item.empty()) {
      if (found == list->end()) return fail(std::string(serverNotFoundText));
      *found = savedServer{request.Item, name, address, bound->ID};
    } else {
      if (list->size() >= maxSavedServers) return fail("서버는 최대 100개까지 저장할 수 있어요.");
      auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
      list->push_back(savedServer{base36(static_cast<unsigned long long>(nanoseconds)), name, address, bound->ID});
    }
  } else if (request.Action == "server-delete") {
    if (found == list->end()) return fail(std::string(serverNotFoundText));
    list->erase(found);
  } else {
    return fail("알 수 없는 작업입니다.");
  }
  if (auto written = writeJSON(paths.serversFile(), *list); !written) return fail(written.error());
  return jsonValue{{"message", "서버 목록을 저장했어요."}};
}

}  // namespace kestro
