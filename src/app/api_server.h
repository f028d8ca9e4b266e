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

#include "app/launcher.h"
#include "base/error.h"
#include "base/json.h"
#include "base/stop_signal.h"
#include "net/loopback_server.h"
#include "net/server_messages.h"

namespace kestro {

// A JSON route: its value (JSON null when missing) or an error whose text the page shows.
using jsonRoute = std::function<result<jsonValue>(const serverRequest& request)>;

class apiHandler {
 public:
  // Builds the handler with a fresh token, the page, its files and /health; the JSON routes are
  // added by their owners (see api_routes.h). Fails when the random source, the page template or
  // the carried web folder fails.
  static result<std::unique_ptr<apiHandler>> make(launcher& owner, std::string baseURL);

  serverResponse handle(const serverRequest& request);

  // Registers a token-guarded JSON route. With takesLock the launcher's request lock is held
  // from before the route runs until its reply is complete.
  void addJSONRoute(std::string method, std::string path, jsonRoute route, bool takesLock = true);

  // Registers a token-guarded GET route whose answer is bytes of a media type, for what the
  // page draws rather than reads. An error answers as a JSON route's does (404 for a missing
  // one). It never takes the request lock.
  struct servedFile {
    std::string contentType;
    std::string body;
  };
  using fileRoute = std::function<result<servedFile>(const serverRequest& request)>;
  void addFileRoute(std::string path, fileRoute route);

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
  void addRoute(std::string method, std::string path,
                std::function<serverResponse(const serverRequest&)> serve);
  serverResponse page() const;
  // The request carries the page's token and, if any, the page's own origin.
  bool trusted(const serverRequest& request) const;
  serverResponse jsonReply(const serverRequest& request, const jsonRoute& route, bool takesLock);

  launcher& owner_;
  std::string baseURL_;
  std::string expectedHost_;
  std::string token_;
  std::unique_ptr<pageTemplate> template_;
  std::vector<route> routes_;
};

// Serves the handler on the server under the API's limits; when serving ends on its own, the
// error goes to the stop signal.
void serveAPI(loopbackServer& server, apiHandler& handler, const std::shared_ptr<stopSignal>& stop);

// The page's HTML template: fixed text with {{.Token}} and {{.Version}} placed in element text
// or in quoted attribute values; each value is escaped so it cannot end the element or the
// attribute it stands in.
result<std::string> renderPage(std::string_view templateText, std::string_view token,
                               std::string_view version);

}  // namespace kestro
