// A launcher object and its request handler over a test data folder, for tests that drive
// routes without a socket.
#pragma once

#include <memory>
#include <string>

#include "app/api_routes.h"
#include "app/launcher.h"

namespace kestro {

struct testLauncher {
  static constexpr const char* baseURL = "http://127.0.0.1:1";

  explicit testLauncher(const std::filesystem::path& dataDir, httpSettings settings = {}) {
    owner.root = dataDir;
    owner.minecraft = dataDir / ".minecraft";
    owner.http = std::make_unique<httpClient>(std::move(settings));
    handler = std::move(makeLauncherAPI(owner, baseURL, stop).value());
  }

  // A request that passes the Host check and carries the page token.
  serverRequest request(std::string method, std::string path) const {
    serverRequest made;
    made.method = std::move(method);
    made.path = std::move(path);
    made.headers = {{"Host", "127.0.0.1:1"}, {"X-Kestro-Token", handler->token()}};
    return made;
  }

  // Posts an action as the page does, its body read as the server reads it (up to a limit).
  serverResponse postAction(std::string body) const {
    serverRequest posted = request("POST", "/api/action");
    posted.readBody = [body = std::move(body)](std::uint64_t limit) -> result<std::string> {
      return body.substr(0, limit + 1);
    };
    return handler->handle(posted);
  }

  launcher owner;
  std::shared_ptr<stopSignal> stop = std::make_shared<stopSignal>();
  std::unique_ptr<apiHandler> handler;
};

}  // namespace kestro
