// The request handler of the loopback server: the Host check, the security headers, the page,
// its static files, /health and the token-guarded JSON API. It works on small request and
// response structs of our own, so it is tested without a socket; loopback_server adapts it to
// the HTTP library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "app/launcher.h"
#include "base/stop_signal.h"

namespace kestro {

using headerList = std::vector<std::pair<std::string, std::string>>;

struct serverRequest {
  std::string method;
  std::string path;
  headerList query;    // decoded query parameters in their order
  headerList headers;  // as received
  // Reads the request body, at most limit + 1 bytes, so a caller can tell "exactly the limit"
  // from "too large". Not set when the request has no body to read.
  std::function<result<std::string>(std::uint64_t limit)> readBody;

  // The first value of a header (any letter case), "" when absent.
  std::string header(std::string_view name) const;
  // The first value of a query parameter, "" when absent.
  std::string queryValue(std::string_view name) const;
  // Reads the body with readBody, or gives "" when there is none.
  result<std::string> body(std::uint64_t limit) const;
};

struct serverResponse {
  int status = 200;
  headerList headers;
  std::string body;

  void setHeader(std::string name, std::string value);
  std::string header(std::string_view name) const;
};

// A JSON route: its value (JSON null when missing) or an error whose text the page shows.
using jsonRoute = std::function<result<jsonValue>(const serverRequest& request)>;

class apiHandler {
 public:
  // Builds the handler with a fresh token; fails when the random source, the page template or
  // the carried web folder fails.
  static result<std::unique_ptr<apiHandler>> make(launcher& owner, std::string baseURL,
                                                   std::shared_ptr<stopSignal> stop);

  serverResponse handle(const serverRequest& request);

  // Registers a token-guarded JSON route. With takesLock the launcher's request lock is held
  // from before the route runs until its reply is complete.
  void addJSONRoute(std::string method, std::string path, jsonRoute route, bool takesLock = true);

  const std::string& token() const { return token_; }
  const std::string& baseURL() const { return baseURL_; }

  struct pageTemplate;
  ~apiHandler();

 private:
  apiHandler(launcher& owner, std::string baseURL);

  struct route {
    std::string method;
    std::string path;
    std::function<serverResponse(const serverRequest&)> serve;
  };
  void addRoute(std::string method, std::string path, std::function<serverResponse(const serverRequest&)> serve);
  serverResponse page() const;
  serverResponse jsonReply(const serverRequest& request, const jsonRoute& route, bool takesLock);

  launcher& owner_;
  std::string baseURL_;
  std::string expectedHost_;
  std::string token_;
  std::unique_ptr<pageTemplate> template_;
  std::vector<route> routes_;
};

// Plain-text error answers: the text and a line feed, marked as text that must not be sniffed.
serverResponse plainTextResponse(int status, std::string_view text);

// Compares two secrets in time that depends only on their lengths.
bool constantTimeEquals(std::string_view a, std::string_view b);

// The page's HTML template: fixed text with {{.Token}} and {{.Version}} placed in element text
// or in quoted attribute values; each value is escaped so it cannot end the element or the
// attribute it stands in.
result<std::string> renderPage(std::string_view templateText, std::string_view token, std::string_view version);

}  // namespace kestro
