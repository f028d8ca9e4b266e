// The outgoing HTTP client on libcurl.
//
// Each pooled slot is a curl multi handle with one easy handle. The multi handle owns the slot's
// single kept connection, and driving it ourselves lets a stop request wake the transfer at once
// (curl_multi_wakeup) instead of waiting for curl's next progress tick.
#include "net/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>

#include "base/text.h"
#include "net/hosts.h"
#include "net/trust_store.h"

namespace kestro {

namespace {

void initCurlOnce() {
  // curl_global_init is not thread-safe itself; a function-local static makes it run once.
  static const bool initialised = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)initialised;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// The authority exactly as written: between "//" and the next "/", "?" or "#". Parsers tidy
// hosts (letter case, default ports), and the allow-list is about the text the URL came with.
std::optional<std::string_view> rawAuthority(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || url.substr(colon + 1, 2) != "//") return std::nullopt;
  auto rest = url.substr(colon + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

struct curlURL {
  CURLU* handle = curl_url();
  ~curlURL() { curl_url_cleanup(handle); }
  curlURL() = default;
  curlURL(const curlURL&) = delete;
  curlURL& operator=(const curlURL&) = delete;

  bool set(const std::string& url) {
    return handle && curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
  }
  std::optional<std::string> get(CURLUPart part, unsigned int flags = 0) const {
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, flags) != CURLUE_OK) return std::nullopt;
    std::string copy(text ? text : "");
    curl_free(text);
    return copy;
  }
};

constexpr const char* addressRefused = "허용되지 않은 다운로드 주소입니다.";
constexpr const char* serverRefused = "허용되지 않은 다운로드 서버입니다.";
constexpr const char* redirectRefused = "다운로드 서버가 다른 주소로 이동했습니다.";
constexpr const char* tooManyRedirects = "서버가 너무 여러 번 다른 주소로 이동했습니다.";
constexpr const char* outOfMemory = "HTTP 요청에 필요한 메모리가 부족합니다.";
constexpr const char* badRedirect = "서버가 잘못된 이동 주소를 보냈습니다.";

constexpr std::size_t unrestrictedRedirectLimit = 10;

// What a player can check for the failures players meet, before curl's own words. Codes not
// named here are rare enough (or ours) that curl's text alone says what happened.
struct transportFailure {
  const char* advice = nullptr;  // nullptr: curl's text stays alone
  errorKind kind = errorKind::other;
};

constexpr const char* hostNotFound = "서버 주소를 찾지 못했어요. 인터넷 연결과 DNS 설정을 확인해 주세요.";
constexpr const char* connectionRefused =
    "서버에 연결하지 못했어요. 인터넷 연결과 방화벽, 보안 프로그램, 프록시 설정을 확인해 주세요.";
constexpr const char* connectionBroken =
    "서버와의 연결이 도중에 끊겼어요. 인터넷 연결이 안정적인지 확인하고 다시 시도해 주세요.";
constexpr const char* certificateRefused =
    "서버의 보안 인증서를 확인하지 못했어요. 컴퓨터의 날짜와 시간, 그리고 HTTPS 연결을 검사하는 보안 "
    "프로그램이나 회사 네트워크 설정을 확인해 주세요.";
constexpr const char* tooSlow =
    "서버의 응답을 기다리다 시간이 다 됐어요. 인터넷 연결 상태를 확인하고 다시 시도해 주세요.";
constexpr const char* proxyRefused = "프록시 서버가 연결을 거부했어요. 프록시 설정을 확인해 주세요.";
constexpr const char* proxyNotFound = "프록시 서버 주소를 찾지 못했어요. 프록시 설정을 확인해 주세요.";

// proxyStatus is the proxy's answer to our CONNECT (0 without a proxy): a refusal there arrives
// as an ordinary connection failure, and only this tells the two apart.
transportFailure classifyTransport(CURLcode code, long proxyStatus) {
  // The proxy's refusal stands until its settings change, so it is no failure to try again.
  if (proxyStatus >= 300) return {proxyRefused, errorKind::other};
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return {hostNotFound, errorKind::network};
    case CURLE_COULDNT_RESOLVE_PROXY: return {proxyNotFound, errorKind::network};
    case CURLE_COULDNT_CONNECT: return {connectionRefused, errorKind::network};
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3: return {connectionBroken, errorKind::network};
    // A handshake that broke off is worth another try: a connection cut mid-handshake ends so,
    // and Schannel fails a handshake now and then for want of resources. Its advice stays the
    // certificate's, which is the usual cause when it persists. A certificate that was checked
    // and refused is not tried again.
    case CURLE_SSL_CONNECT_ERROR: return {certificateRefused, errorKind::network};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return {certificateRefused, errorKind::other};
    case CURLE_OPERATION_TIMEDOUT: return {tooSlow, errorKind::timedOut};
    default: return {};
  }
}

// The Korean advice first, then curl's own text as the detail, so the player reads what to do
// and a helper still sees what the system said.
error withAdvice(const char* advice, errorKind kind, std::string detail) {
  if (!advice) return makeError(std::move(detail), kind);
  std::string text(advice);
  if (!detail.empty()) {
    text.pop_back();  // the full stop goes after the detail
    text += " (" + detail + ").";
  }
  return makeError(std::move(text), kind);
}

error curlError(CURLcode code, const char* detail, long proxyStatus = 0) {
  std::string text = curl_easy_strerror(code);
  std::string_view extra = trim(detail ? std::string_view(detail) : std::string_view());
  if (!extra.empty() && extra != text) {
    text += ": ";
    text += extra;
  }
  auto failure = classifyTransport(code, proxyStatus);
  return withAdvice(failure.advice, failure.kind, std::move(text));
}

error stallError(std::chrono::milliseconds limit) {
  auto seconds = std::chrono::duration<double>(limit).count();
  char shown[32];
  std::snprintf(shown, sizeof shown, "%g", seconds);
  return makeError("서버에서 " + std::string(shown) +
                       "초 동안 데이터가 오지 않았어요. 인터넷 연결 상태를 확인하고 다시 시도해 주세요.",
                   errorKind::timedOut);
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Host and port as curl would connect, used only to pair requests with warm connections.
std::string connectionKey(const std::string& url) {
  curlURL parsed;
  if (!parsed.set(url)) return {};
  std::string key = parsed.get(CURLUPART_HOST).value_or("");
  key = lowerASCII(key);
  key += ":";
  key += parsed.get(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
  return key;
}

}  // namespace

const std::vector<std::string>& allowedDownloadHosts() {
  static const std::vector<std::string> hosts = {
      std::string(hosts::versionMetadata),
      std::string(hosts::launcherMetadata),
      std::string(hosts::gameData),
      std::string(hosts::legacyGameData),
      std::string(hosts::gameLibraries),
      std::string(hosts::assetObjects),
      std::string(hosts::forgeMaven),
      std::string(hosts::forgeFiles),
      std::string(hosts::mavenCentral),
      std::string(hosts::fabricMetadata),
      std::string(hosts::fabricMaven),
      std::string(hosts::legacyFabricMetadata),
      std::string(hosts::legacyFabricRepository),
      std::string(hosts::legacyFabricMaven),
      std::string(hosts::modrinthAPI),
      std::string(hosts::modrinthCDN),
      std::string(hosts::updates),
      std::string(hosts::skinTextures),
  };
  return hosts;
}

std::string httpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalsIgnoringCase(key, name)) return value;
  return {};
}

bool isTransientStatus(int status) {
  return status == 408 || status == 429 || (status >= 500 && status <= 599);
}

bool isTransientError(const error& failure) {
  return failure.is(errorKind::network) || failure.is(errorKind::timedOut);
}

std::optional<std::chrono::milliseconds> retryAfter(const httpResponse& answer) {
  if (answer.status != 429 && answer.status != 503) return std::nullopt;
  std::string text = answer.header("Retry-After");
  std::uint64_t seconds = 0;
  auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || problem != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (seconds > static_cast<std::uint64_t>(retryAfterLimit.count())) return std::chrono::milliseconds::max();
  return std::chrono::seconds(seconds);
}

status retryPauses::wait(const jobContext& context, std::optional<std::chrono::milliseconds> asked) {
  auto pause = next_;
  if (asked) {
    if (*asked > retryAfterLimit) return fail("the server asks to wait longer than we do");
    pause = std::max(pause, *asked);
  }
  next_ *= 2;
  return context.sleep(pause);
}

std::optional<std::chrono::system_clock::time_point> responseDate(const httpResponse& answer) {
  const std::string text = answer.header("Date");
  if (text.empty()) return std::nullopt;
  const time_t seconds = curl_getdate(text.c_str(), nullptr);
  if (seconds == -1) return std::nullopt;
  return std::chrono::system_clock::from_time_t(seconds);
}

std::string urlHost(std::string_view url) {
  try {
    initCurlOnce();
    curlURL parsed;
    if (!parsed.set(std::string(url))) return {};
    auto authority = rawAuthority(url);
    return authority ? std::string(*authority) : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

std::string_view urlAuthority(std::string_view url) { return rawAuthority(url).value_or(std::string_view{}); }

result<httpRequest> newRequest(std::string_view url) {
  try {
    initCurlOnce();
    curlURL parsed;
    if (!url.starts_with("https://") || !parsed.set(std::string(url))) return fail(addressRefused);
    auto authority = rawAuthority(url);
    if (!authority || authority->find('@') != std::string_view::npos) return fail(addressRefused);
    // curl hands back an empty user for "https://@host", so presence is what counts.
    if (parsed.get(CURLUPART_USER) || parsed.get(CURLUPART_PASSWORD) || parsed.get(CURLUPART_OPTIONS))
      return fail(addressRefused);
    if (parsed.get(CURLUPART_SCHEME) != "https") return fail(addressRefused);

    const auto& hosts = allowedDownloadHosts();
    if (std::find(hosts.begin(), hosts.end(), *authority) == hosts.end()) return fail(serverRefused);
    // The parser must agree on where the request goes; a URL it reads differently from the raw
    // text never reaches the wire.
    auto parsedHost = parsed.get(CURLUPART_HOST);
    if (!parsedHost || *parsedHost != *authority || parsed.get(CURLUPART_PORT)) return fail(serverRefused);

    auto serialised = parsed.get(CURLUPART_URL);
    if (!serialised) return fail(addressRefused);
    httpRequest request;
    request.url = std::move(*serialised);
    request.headers.emplace_back("User-Agent", std::string(userAgent));
    return request;
  } catch (const std::exception&) {
    return fail(addressRefused);
  }
}

status checkRedirect(std::string_view nextURL, const std::vector<std::string>& chain) {
  if (chain.empty() || chain.size() >= 5) return fail(redirectRefused);
  if (!nextURL.starts_with("https://")) return fail(redirectRefused);
  auto next = urlHost(nextURL);
  if (next.empty() || next != urlHost(chain.front())) return fail(redirectRefused);
  return ok;
}

// A transfer slot of the pool. Not in an anonymous namespace: httpClient::pool, which has
// external linkage, holds slots.
struct curlSlot {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  std::string host;  // connection key of the last transfer, "" when never used

  curlSlot() : multi(curl_multi_init()), easy(curl_easy_init()) {
    if (!multi || !easy) {
      release();
      throw std::bad_alloc();
    }
    // One kept connection per slot, so the idle-slot limits are the idle-connection limits.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 1L);
  }
  ~curlSlot() { release(); }
  curlSlot(const curlSlot&) = delete;
  curlSlot& operator=(const curlSlot&) = delete;

  void release() {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    easy = nullptr;
    multi = nullptr;
  }
};

struct httpClient::pool {
  trustStore trust;
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;
  curl_slist* connectTo = nullptr;

  std::mutex mutex;
  std::deque<std::unique_ptr<curlSlot>> idle;  // least recently used first
  int maxIdle = 64;
  int maxIdlePerHost = 16;

  static void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<pool*>(user)->shareLocks[static_cast<std::size_t>(data)].lock();
  }
  static void unlockShare(CURL*, curl_lock_data data, void* user) {
    static_cast<pool*>(user)->shareLocks[static_cast<std::size_t>(data)].unlock();
  }

  explicit pool(const httpSettings& settings)
      : trust(settings.caFile),
        maxIdle(std::max(settings.maxIdleConnections, 0)),
        maxIdlePerHost(std::max(settings.maxIdleConnectionsPerHost, 0)) {
    for (const auto& [from, to] : settings.connectTo) {
      // "host:port" and "address:port" join into curl's "host:port:address:port".
      std::string entry = from + ":" + to;
      curl_slist* grown = curl_slist_append(connectTo, entry.c_str());
      if (!grown) {
        curl_slist_free_all(connectTo);
        throw std::bad_alloc();
      }
      connectTo = grown;
    }
    share = curl_share_init();
    if (!share) {
      curl_slist_free_all(connectTo);
      throw std::bad_alloc();
    }
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &pool::lockShare);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &pool::unlockShare);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    // TLS sessions are not shared: libcurl before 8.10 hands one OpenSSL session object to
    // connections on several threads at once, which OpenSSL does not allow (a data race that
    // ThreadSanitizer shows on parallel downloads). Kept connections make resumption rare anyway.
  }

  ~pool() {
    idle.clear();  // every easy handle must leave the share before it goes
    curl_share_cleanup(share);
    curl_slist_free_all(connectTo);
  }

  std::unique_ptr<curlSlot> take(const std::string& host) {
    {
      std::lock_guard lock(mutex);
      for (auto it = idle.rbegin(); it != idle.rend(); ++it) {
        if ((*it)->host == host) {
          auto found = std::move(*it);
          idle.erase(std::next(it).base());
          return found;
        }
      }
      if (!idle.empty()) {
        auto oldest = std::move(idle.front());
        idle.pop_front();
        return oldest;
      }
    }
    return std::make_unique<curlSlot>();
  }

  void give(std::unique_ptr<curlSlot> used) {
    std::vector<std::unique_ptr<curlSlot>> evicted;  // closed outside the lock
    {
      std::lock_guard lock(mutex);
      if (maxIdle == 0 || maxIdlePerHost == 0) {
        evicted.push_back(std::move(used));
      } else {
        int sameHost = 0;
        for (const auto& entry : idle) sameHost += entry->host == used->host;
        if (sameHost >= maxIdlePerHost) {
          auto oldest =
              std::find_if(idle.begin(), idle.end(), [&](const auto& e) { return e->host == used->host; });
          evicted.push_back(std::move(*oldest));
          idle.erase(oldest);
        }
        if (static_cast<int>(idle.size()) >= maxIdle) {
          evicted.push_back(std::move(idle.front()));
          idle.pop_front();
        }
        idle.push_back(std::move(used));
      }
    }
  }

  void closeIdle() {
    std::deque<std::unique_ptr<curlSlot>> closing;
    {
      std::lock_guard lock(mutex);
      closing.swap(idle);
    }
  }
};

namespace {

// Header lines as curl takes them, freed with the hop.
struct curlHeaders {
  curl_slist* list = nullptr;
  ~curlHeaders() { curl_slist_free_all(list); }
  bool add(const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (!grown) return false;
    list = grown;
    return true;
  }
};

// What one hop of an exchange collects while curl runs it. Curl keeps pointers into it from
// configure to the end of perform, so it stays where hop made it.
struct hopState {
  httpResponse response;
  const bodySink* sink = nullptr;
  const headSink* head = nullptr;
  std::uint64_t cap = 0;              // body bytes kept when there is no sink
  curlHeaders headers;                // the request's header lines, read by curl while it sends them
  char detail[CURL_ERROR_SIZE] = {};  // curl's own words on a failed transfer

  long status = 0;
  bool hasLocation = false;
  bool capped = false;                                                // stopped on purpose after cap bytes
  bool headGiven = false;                                             // head has seen this response
  jobContext::clock::time_point lastByte = jobContext::clock::now();  // of headers or body
  std::optional<error> callbackError;  // the sink's error, or one caught in a callback

  bool discardingBody() const { return isRedirect(status) && hasLocation; }
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<hopState*>(user);
  std::size_t length = size * count;
  state->lastByte = jobContext::clock::now();
  try {
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
      // A new status line: interim (1xx) responses come before the final one, whose headers
      // are the ones kept.
      state->response.headers.clear();
      state->hasLocation = false;
      auto space = line.find(' ');
      std::string code(space == std::string_view::npos ? "" : line.substr(space + 1, 3));
      state->status = std::strtol(code.c_str(), nullptr, 10);
      return length;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return length;
    std::string name(trim(line.substr(0, colon)));
    std::string value(trim(line.substr(colon + 1)));
    if (equalsIgnoringCase(name, "location") && !value.empty()) state->hasLocation = true;
    state->response.headers.emplace_back(std::move(name), std::move(value));
    return length;
  } catch (...) {
    state->callbackError = makeError(outOfMemory);
    return 0;
  }
}

// A body that states its length gets its whole buffer at once, never more than the caller keeps:
// a large download then holds one buffer instead of growing through copies of itself. A false
// length costs address space up to the caller's limit, never memory that is written.
void reserveDeclaredLength(hopState& state) {
  for (const auto& [name, value] : state.response.headers) {
    if (!equalsIgnoringCase(name, "content-length")) continue;
    std::uint64_t declared = 0;
    auto [end, problem] = std::from_chars(value.data(), value.data() + value.size(), declared);
    if (problem != std::errc() || end != value.data() + value.size()) return;
    state.response.body.reserve(static_cast<std::size_t>(std::min(declared, state.cap)));
    return;
  }
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<hopState*>(user);
  std::size_t length = size * count;
  state->lastByte = jobContext::clock::now();
  if (state->discardingBody()) return length;
  try {
    std::string_view piece(data, length);
    // Only a successful answer's body is the caller's; an error page is not read at all, and
    // the exchange still ends as a response with its status.
    if (state->sink && state->status >= 200 && state->status < 300) {
      if (state->head && *state->head && !state->headGiven) {
        state->headGiven = true;
        state->response.status = static_cast<int>(state->status);
        if (auto taken = (*state->head)(state->response); !taken) {
          state->callbackError = taken.error();
          return 0;
        }
      }
      if (auto fed = (*state->sink)(piece); !fed) {
        state->callbackError = fed.error();
        return 0;
      }
      return length;
    }
    auto& body = state->response.body;
    if (body.empty()) reserveDeclaredLength(*state);
    std::uint64_t room = state->cap > body.size() ? state->cap - body.size() : 0;
    if (room < length) {
      body.append(piece.substr(0, static_cast<std::size_t>(room)));
      state->capped = true;
      return 0;  // the rest is not wanted; the caller sees cap bytes and judges the size
    }
    body.append(piece);
    return length;
  } catch (const std::exception& e) {
    state->callbackError = makeError(std::string("응답 본문을 처리하지 못했습니다: ") + e.what());
    return 0;
  } catch (...) {
    state->callbackError = makeError("응답 본문을 처리하지 못했습니다.");
    return 0;
  }
}

// Headers that must not follow a redirect to another host.
bool isCredentialHeader(std::string_view name) {
  return equalsIgnoringCase(name, "authorization") || equalsIgnoringCase(name, "cookie");
}

bool isBodyHeader(std::string_view name) {
  return equalsIgnoringCase(name, "content-type") || equalsIgnoringCase(name, "content-length");
}

struct exchange {
  const httpSettings& settings;
  httpClient::pool& pool;
  const jobContext& context;
  const bodySink* sink;
  std::uint64_t cap;
  const headSink* head = nullptr;
  bool boundByProgress = false;  // stallLimit between bytes instead of timeout for the whole

  // One request/response on a slot, with the time left for it.
  result<httpResponse> hop(curlSlot& slot, const httpRequest& request,
                           jobContext::clock::duration remaining) {
    hopState state;
    state.sink = sink;
    state.head = head;
    state.cap = cap;
    configure(slot.easy, request, remaining, state);
    auto outcome = perform(slot, request, state);
    if (!outcome) return fail(outcome.error());
    return classify(slot.easy, request, *outcome, state);
  }

  // The curl options of one hop: the address, our callbacks and limits, the method and body.
  // The easy handle forgets the previous hop's options first, since a slot serves any request.
  void configure(CURL* easy, const httpRequest& request, jobContext::clock::duration remaining,
                 hopState& state) {
    curl_easy_reset(easy);
    for (const auto& [name, value] : request.headers) {
      // curl drops a header given as "Name:"; "Name;" is how an empty value is sent.
      if (!state.headers.add(value.empty() ? name + ";" : name + ": " + value)) throw std::bad_alloc();
    }
    // Never wait for "100 Continue" before a large body.
    if (!state.headers.add("Expect:")) throw std::bad_alloc();

    auto remainingMs = std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count();
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_SHARE, pool.share);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https,http");
    auto connectMs = static_cast<long long>(settings.connectTimeout.count());
    if (boundByProgress) {
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 0L);  // perform watches the stall limit instead
    } else {
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(remainingMs, 1)));
      connectMs = std::min<long long>(connectMs, remainingMs);
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<long long>(connectMs, 1)));
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, state.detail);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, state.headers.list);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
    if (pool.connectTo) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, pool.connectTo);
    pool.trust.configure(easy);

    if (request.method == "GET" && request.body.empty()) {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST" || request.method == "PUT" || request.method == "PATCH" ||
               !request.body.empty()) {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
      if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
  }

  // Runs the configured transfer on the slot's multi handle until curl finishes it or the job
  // stops it, and hands back curl's own result. An error here means curl never finished it.
  result<CURLcode> perform(curlSlot& slot, const httpRequest& request, hopState& state) {
    CURL* easy = slot.easy;
    if (curl_multi_add_handle(slot.multi, easy) != CURLM_OK) return fail("HTTP 요청을 시작하지 못했습니다.");
    state.lastByte = jobContext::clock::now();
    std::optional<CURLcode> outcome;
    std::optional<error> stopped;
    CURLMcode multiFailure = CURLM_OK;
    {
      CURLM* multi = slot.multi;
      std::stop_callback wake(context.token(), [multi] { curl_multi_wakeup(multi); });
      for (;;) {
        int running = 0;
        multiFailure = curl_multi_perform(slot.multi, &running);
        if (multiFailure != CURLM_OK) break;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(slot.multi, &queued))
          if (message->msg == CURLMSG_DONE && message->easy_handle == easy) outcome = message->data.result;
        if (outcome || running == 0) break;
        if (auto err = context.err()) {
          stopped = *err;
          break;
        }
        int waitMs = 1000;
        if (boundByProgress) {
          auto quiet = jobContext::clock::now() - state.lastByte;
          if (quiet >= settings.stallLimit) {
            stopped = stallError(settings.stallLimit);
            break;
          }
          auto left = std::chrono::ceil<std::chrono::milliseconds>(settings.stallLimit - quiet).count();
          waitMs = static_cast<int>(std::clamp<long long>(left, 1, waitMs));
        }
        if (auto deadline = context.deadline()) {
          auto left =
              std::chrono::ceil<std::chrono::milliseconds>(*deadline - jobContext::clock::now()).count();
          waitMs = static_cast<int>(std::clamp<long long>(left, 0, waitMs));
        }
        multiFailure = curl_multi_poll(slot.multi, nullptr, 0, waitMs, nullptr);
        if (multiFailure != CURLM_OK) break;
      }
    }
    // Removing a transfer that has not finished closes its connection, which is what a
    // cancelled exchange wants.
    curl_multi_remove_handle(slot.multi, easy);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    slot.host = connectionKey(request.url);

    if (stopped) return fail(*stopped);
    if (multiFailure != CURLM_OK) return fail(curl_multi_strerror(multiFailure));
    if (!outcome) return fail("HTTP 요청이 끝나지 않았습니다.");
    return *outcome;
  }

  // curl's result and the status line as our answer: a failed transfer says why in the words
  // that matter most (the sink's own error, then the job's end, then curl's), and a body cut
  // short on purpose at the cap is no failure but a response for the caller to judge.
  result<httpResponse> classify(CURL* easy, const httpRequest& request, CURLcode outcome, hopState& state) {
    if (outcome != CURLE_OK) {
      if (state.callbackError) return fail(*state.callbackError);
      // The context may have ended in the very transfer step that failed.
      if (auto err = context.err()) return fail(*err);
      if (!(outcome == CURLE_WRITE_ERROR && state.capped)) {
        long proxyStatus = 0;
        curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
        return fail(curlError(outcome, state.detail, proxyStatus));
      }
    }

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    state.response.status = static_cast<int>(status);
    state.response.url = request.url;
    return std::move(state.response);
  }

  result<httpResponse> run(const httpRequest& original) {
    const auto deadline = jobContext::clock::now() + settings.timeout;
    httpRequest current = original;
    std::vector<std::string> chain{original.url};
    const std::string firstHost = urlHost(original.url);

    for (;;) {
      if (auto err = context.err()) return fail(*err);
      auto remaining = deadline - jobContext::clock::now();
      if (!boundByProgress && remaining <= jobContext::clock::duration::zero())
        return fail(curlError(CURLE_OPERATION_TIMEDOUT, nullptr));

      auto slot = pool.take(connectionKey(current.url));
      auto response = hop(*slot, current, remaining);
      pool.give(std::move(slot));
      if (!response) return response;

      std::string location = response->header("Location");
      if (!isRedirect(response->status) || location.empty()) return response;

      curlURL next;
      if (!next.set(current.url) ||
          curl_url_set(next.handle, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return fail(badRedirect);
      auto nextURL = next.get(CURLUPART_URL);
      if (!nextURL) return fail(badRedirect);

      if (settings.restrictRedirects) {
        if (auto allowed = checkRedirect(*nextURL, chain); !allowed) return fail(allowed.error());
      } else if (chain.size() > unrestrictedRedirectLimit) {
        return fail(tooManyRedirects);
      }
      chain.push_back(*nextURL);

      // Like browsers, 301/302/303 turn a request with a body into a plain GET; 307/308 repeat
      // it as it was.
      int code = response->status;
      if ((code == 301 || code == 302 || code == 303) && current.method != "GET" &&
          current.method != "HEAD") {
        current.method = "GET";
        current.body.clear();
        std::erase_if(current.headers, [](const auto& header) { return isBodyHeader(header.first); });
      }
      // Credentials meant for one server are not handed to another.
      if (urlHost(*nextURL) != firstHost)
        std::erase_if(current.headers, [](const auto& header) { return isCredentialHeader(header.first); });
      current.url = std::move(*nextURL);
    }
  }
};

}  // namespace

httpClient::httpClient(httpSettings settings) : settings_(std::move(settings)) {
  initCurlOnce();
  pool_ = std::make_unique<pool>(settings_);
}

httpClient::~httpClient() = default;

result<httpResponse> httpClient::send(const httpRequest& request, const jobContext& context,
                                      std::uint64_t bodyLimit) {
  try {
    std::uint64_t cap = bodyLimit == UINT64_MAX ? bodyLimit : bodyLimit + 1;
    exchange run{settings_, *pool_, context, nullptr, cap};
    return run.run(request);
  } catch (const std::bad_alloc&) {
    return fail(outOfMemory);
  } catch (const std::exception& e) {
    return fail(std::string("HTTP 요청 실패: ") + e.what());
  }
}

result<httpResponse> httpClient::stream(const httpRequest& request, const jobContext& context,
                                        const bodySink& sink, const headSink& head) {
  try {
    exchange run{settings_, *pool_, context, &sink, 0, &head, true};
    return run.run(request);
  } catch (const std::bad_alloc&) {
    return fail(outOfMemory);
  } catch (const std::exception& e) {
    return fail(std::string("HTTP 요청 실패: ") + e.what());
  }
}

void httpClient::closeIdleConnections() { pool_->closeIdle(); }

std::string formEncode(const std::map<std::string, std::string>& values) {
  static constexpr char digits[] = "0123456789ABCDEF";
  auto escape = [](std::string& out, std::string_view text) {
    for (unsigned char c : text) {
      bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_' || c == '.' || c == '~';
      if (unreserved) {
        out.push_back(static_cast<char>(c));
      } else if (c == ' ') {
        out.push_back('+');
      } else {
        out.push_back('%');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
      }
    }
  };
  std::string out;
  for (const auto& [key, value] : values) {  // std::map keeps its keys sorted
    if (!out.empty()) out.push_back('&');
    escape(out, key);
    out.push_back('=');
    escape(out, value);
  }
  return out;
}

result<std::string> fetch(httpClient& client, const jobContext& context, std::string_view url,
                          std::uint64_t limit) {
  try {
    auto request = newRequest(url);
    if (!request) return fail(request.error());
    std::string host = urlHost(url);
    auto response = client.send(*request, context, limit);
    if (!response) return fail(wrapError("서버 연결 실패 (" + host + ")", response.error()));
    if (response->status != 200)
      return fail(host + " 응답 오류 (HTTP " + std::to_string(response->status) + ")");
    if (response->body.size() > limit)
      return fail("다운로드 크기가 허용 범위를 초과했습니다.", errorKind::tooLarge);
    return std::move(response->body);
  } catch (const std::exception&) {
    return fail(outOfMemory);
  }
}

result<std::string> fetchFile(httpClient& client, const jobContext& context, std::string_view url,
                              std::uint64_t limit) {
  try {
    auto request = newRequest(url);
    if (!request) return fail(request.error());
    std::string host = urlHost(url);
    std::string body;
    bool tooLarge = false;
    auto response = client.stream(*request, context, [&](std::string_view piece) -> status {
      if (piece.size() > limit - body.size()) {
        tooLarge = true;
        return fail("다운로드 크기가 허용 범위를 초과했습니다.", errorKind::tooLarge);
      }
      body.append(piece);
      return ok;
    });
    if (tooLarge) return fail("다운로드 크기가 허용 범위를 초과했습니다.", errorKind::tooLarge);
    if (!response) return fail(wrapError("서버 연결 실패 (" + host + ")", response.error()));
    if (response->status != 200)
      return fail(host + " 응답 오류 (HTTP " + std::to_string(response->status) + ")");
    return body;
  } catch (const std::exception&) {
    return fail(outOfMemory);
  }
}

result<std::string> fetchSmall(httpClient& client, const jobContext& context, std::string_view url,
                               std::uint64_t limit) {
  try {
    auto request = newRequest(url);
    if (!request) return fail(request.error());
    std::string host = urlHost(url);
    auto response = client.send(*request, context, limit);
    if (!response) return fail(response.error());
    if (response->status != 200)
      return fail("게임 파일 서버 오류 (" + host + " · HTTP " + std::to_string(response->status) + ").");
    if (response->body.size() > limit) return fail("게임 파일 목록이 너무 커요.");
    return std::move(response->body);
  } catch (const std::exception&) {
    return fail(outOfMemory);
  }
}

}  // namespace kestro
