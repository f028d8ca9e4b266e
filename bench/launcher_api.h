// What the benchmarks that start a launcher process share: its API as the page calls it, and
// its memory as /proc tells it.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "net/http.h"

namespace kestro::bench {

// One request to the launcher's API, with the page token when there is one.
inline result<httpResponse> call(httpClient& client, const std::string& method, const std::string& url,
                                 const std::string& token, const std::string& body = "") {
  httpRequest request{.method = method, .url = url, .headers = {}, .body = body};
  if (!token.empty()) request.headers.emplace_back("X-Kestro-Token", token);
  return client.send(request, {}, 1 << 20);
}

// The page token the launcher wrote into its page; "" when the page did not come.
inline std::string pageToken(httpClient& client, const std::string& baseURL) {
  auto page = call(client, "GET", baseURL + "/", "");
  if (!page) return "";
  auto at = page->body.find("name=\"kestro-token\" content=\"");
  return at == std::string::npos ? "" : page->body.substr(at + 29, 64);
}

// A "VmRSS:"-style field of a process's /proc status in KiB; 0 once the process is gone.
inline long statusKiB(pid_t pid, std::string_view field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(field)) return std::strtol(line.c_str() + field.size(), nullptr, 10);
  return 0;
}

}  // namespace kestro::bench
