// The one outgoing HTTP client (libcurl), the download gate `newRequest` and the readers that
// sit on it. Only this unit and its trust store (net/trust_store) include libcurl.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/job_context.h"
#include "base/json.h"
#include "base/program.h"

namespace kestro {

// The sixteen hosts a download may go to; a URL's host part must equal one byte for byte.
const std::vector<std::string>& allowedDownloadHosts();

struct httpSettings {
  // Covers the whole exchange of send: connection, every redirect and reading the body.
  std::chrono::milliseconds timeout{55'000};
  // A streamed file is bounded by its progress instead: it fails once no byte arrived for this
  // long, however long the whole file takes, since a large file over a slow link needs longer
  // than any fixed limit would allow.
  std::chrono::milliseconds stallLimit{20'000};
  // Connection set-up (name look-up, TCP and TLS) of every exchange.
  std::chrono::milliseconds connectTimeout{20'000};
  // The first pause before a failed download is tried again; each later pause doubles.
  std::chrono::milliseconds retryPause{600};
  // When set, redirects are checked by the download redirect rule (same host, https, at most four).
  bool restrictRedirects = true;
  // Test seams, used by the production code path unchanged: send "host:port" to another
  // "address:port" (the loopback fake), and trust this CA bundle instead of the system's.
  std::map<std::string, std::string> connectTo;
  std::filesystem::path caFile;
  // Idle connections kept for reuse.
  int maxIdleConnections = 64;
  int maxIdleConnectionsPerHost = 16;
};

struct httpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct httpResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // of the final response
  std::string body;
  std::string url;  // after redirects

  // The first value of a header, matched without regard to case; "" when absent.
  std::string header(std::string_view name) const;
};

// Called with each piece of a successful (2xx) final response's body as it arrives; returning
// an error aborts the exchange and stream() returns that error. Other responses come back with
// their status and without reading their body.
using bodySink = std::function<status(std::string_view piece)>;
// Called once with a successful (2xx) final response's status and headers before its first body
// piece, so the receiver can decide what the body is (a continuation, or the whole file again);
// returning an error aborts the exchange like the sink's.
using headSink = std::function<status(const httpResponse& head)>;

class httpClient {
 public:
  explicit httpClient(httpSettings settings = {});
  ~httpClient();
  httpClient(const httpClient&) = delete;
  httpClient& operator=(const httpClient&) = delete;

  // Sends a request and reads at most bodyLimit + 1 bytes (so 0 keeps at most one byte: every
  // caller that wants the body names its limit) of the final response's body into
  // response.body (more is not read; callers compare the size with their limit). Transport
  // failures, cancellation (the context's error) and refused redirects are errors; any HTTP
  // status is a response.
  result<httpResponse> send(const httpRequest& request, const jobContext& context = {},
                            std::uint64_t bodyLimit = 0);

  // Like send, but hands the body to sink instead of keeping it, and is bounded by progress
  // (settings.stallLimit without a byte, settings.connectTimeout to connect) instead of the
  // overall timeout. A stall is an error of kind timedOut.
  // Transport failures that another try may mend (name look-up, a connection refused, reset or
  // cut) are of kind network and time-outs of kind timedOut, in both; a refused certificate or
  // redirect and the sinks' own errors keep other kinds.
  result<httpResponse> stream(const httpRequest& request, const jobContext& context, const bodySink& sink,
                              const headSink& head = {});

  // Closes the idle connections kept for reuse.
  void closeIdleConnections();

  const httpSettings& settings() const { return settings_; }

  struct pool;

 private:
  httpSettings settings_;
  std::unique_ptr<pool> pool_;
};

// Answers another try may mend: a request time-out (408), too many requests (429) and the
// server's own failures (5xx).
bool isTransientStatus(int status);
// Transport failures another try may mend: a connection that could not be made or broke on the
// way, a time-out.
bool isTransientError(const error& failure);

// A Retry-After longer than this is not waited for: the request fails with the server's answer.
inline constexpr auto retryAfterLimit = std::chrono::seconds(60);
// The pause a 429 or 503 answer asks for in seconds; nullopt without one (or as an HTTP date,
// which the growing pause stands in for), milliseconds::max() beyond retryAfterLimit.
std::optional<std::chrono::milliseconds> retryAfter(const httpResponse& answer);

// The pauses between the tries of one request: the first is httpSettings::retryPause, each
// later one twice the one before, and a server's Retry-After lengthens the pause it answers.
class retryPauses {
 public:
  explicit retryPauses(std::chrono::milliseconds first) : next_(first) {}
  // Waits before the next try. Fails at once when the server asked for more than
  // retryAfterLimit, and with the context's error when the context ends during the pause.
  status wait(const jobContext& context, std::optional<std::chrono::milliseconds> asked = std::nullopt);

 private:
  std::chrono::milliseconds next_;
};

// The answer's Date header as a moment; nullopt without one or when it does not parse.
std::optional<std::chrono::system_clock::time_point> responseDate(const httpResponse& answer);

// The download gate: admits only https URLs without user information on an allowed host, and
// stamps the launcher's user agent.
result<httpRequest> newRequest(std::string_view url);

// The redirect rule of every download: at most four redirects, https only, same host as the
// first request of the chain. chain holds the URLs requested so far, oldest first.
status checkRedirect(std::string_view nextURL, const std::vector<std::string>& chain);

// The host part of a URL exactly as written (port included), or "" when it does not parse.
std::string urlHost(std::string_view url);
// The text between a URL's "//" and the next "/", "?" or "#", unchecked (empty without "//"):
// a cheap key for telling hosts apart in a list whose URLs are checked when they are requested.
std::string_view urlAuthority(std::string_view url);

// application/x-www-form-urlencoded text of the values, keys in sorted order: letters, digits and
// "-_.~" stay, a space becomes "+", every other byte is %XX. Also builds query strings.
std::string formEncode(const std::map<std::string, std::string>& values);

// Reads a whole response body of at most limit bytes; a longer one is refused with an error of
// kind tooLarge. The context stops it (its error wrapped with the host); without one it runs to
// its end.
result<std::string> fetch(httpClient& client, const jobContext& context, std::string_view url,
                          std::uint64_t limit);
inline result<std::string> fetch(httpClient& client, std::string_view url, std::uint64_t limit) {
  return fetch(client, jobContext{}, url, limit);
}

// fetch for a file (a mod, a resource pack) rather than a document: the same answers and errors,
// but bounded by progress (httpSettings::stallLimit) instead of the overall time-out, since a
// large file over a slow link needs longer than any fixed limit would allow.
result<std::string> fetchFile(httpClient& client, const jobContext& context, std::string_view url,
                              std::uint64_t limit);

inline constexpr std::uint64_t fetchJSONLimit = 12ull << 20;

// fetch with the 12 MiB limit, then decode into out.
template <class T>
status fetchJSON(httpClient& client, const jobContext& context, std::string_view url, T& out) {
  auto body = fetch(client, context, url, fetchJSONLimit);
  if (!body) return std::unexpected(body.error());
  return decodeJSON(*body, out);
}

template <class T>
status fetchJSON(httpClient& client, std::string_view url, T& out) {
  return fetchJSON(client, jobContext{}, url, out);
}

// Reads a small document bound to a job's context (catalogs, checksum files).
result<std::string> fetchSmall(httpClient& client, const jobContext& context, std::string_view url,
                               std::uint64_t limit);

}  // namespace kestro
