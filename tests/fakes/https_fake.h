// An in-process HTTPS server on loopback that plays every outside service in tests. Routes are
// keyed by Host header, path and method, so one fake answers for many hosts; a client built with
// settings() reaches it for real URLs such as https://piston-meta.mojang.com/x.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "fakes/test_ca.h"
#include "fakes/tls_front.h"
#include "net/http.h"

namespace httplib {
class Server;
}

namespace kestro {

struct fakeRequest {
  std::string method;
  std::string host;    // the Host header without a ":443" suffix
  std::string path;    // without the query
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int clientPort = 0;  // tells connections apart: requests on one kept connection share it
  std::chrono::steady_clock::time_point arrived;  // when the fake read the request

  // First value of a header, matched without regard to case; "" when absent.
  std::string header(std::string_view name) const;
};

// One stretch of a body sent over time: the fake waits pause, then sends bytes of the body.
struct fakePiece {
  std::chrono::milliseconds pause{0};
  std::size_t bytes = 0;
};

struct fakeResponse {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When not empty, the body leaves in these stretches (its Content-Length still names the whole
  // body), and whatever the stretches leave over follows at once, unless cut is set: then the
  // connection closes after the last stretch, short of the declared length.
  std::vector<fakePiece> pieces{};
  bool cut = false;
};

class httpsFake {
 public:
  using handler = std::function<fakeResponse(const fakeRequest&)>;

  httpsFake();  // listening when it returns
  ~httpsFake();
  httpsFake(const httpsFake&) = delete;
  httpsFake& operator=(const httpsFake&) = delete;

  // Answers method requests for host + path through answer. A route registered again replaces
  // the earlier one. Unknown routes get 404.
  void route(const std::string& host, const std::string& path, handler answer,
             const std::string& method = "GET");

  // Returns once no route is answering. A fake whose routes use its own members calls this as
  // it goes: no answer is left running into them, and their last writes are ordered before the
  // members go (the answers reached the test through a socket, which orders nothing for the
  // thread sanitizer).
  void waitForAnswers();

  // A fixed answer (any body, so also the wrong size or content for a download).
  void serve(const std::string& host, const std::string& path, fakeResponse response,
             const std::string& method = "GET");
  void serve(const std::string& host, const std::string& path, std::string body) {
    serve(host, path, fakeResponse{200, std::move(body), {}});
  }
  // Status 500 for the first failures calls, then response.
  void failFirst(const std::string& host, const std::string& path, int failures, fakeResponse response,
                 const std::string& method = "GET");
  // status with a Location header.
  void redirect(const std::string& host, const std::string& path, int status, std::string location,
                const std::string& method = "GET");
  // Answers each request with the next of responses, the last one again once they are used up.
  void sequence(const std::string& host, const std::string& path, std::vector<fakeResponse> responses,
                const std::string& method = "GET");
  // Waits delay before answering with response; the wait ends early when the fake shuts down.
  void stall(const std::string& host, const std::string& path, std::chrono::milliseconds delay,
             fakeResponse response = {}, const std::string& method = "GET");

  // Runs wait before every answer of the route already registered for host + path, which then
  // answers as before: a file that arrives late, served as it was.
  void slowDown(const std::string& host, const std::string& path, std::function<void()> wait,
                const std::string& method = "GET");

  // How many requests reached host + path with method, whether or not a route answered them.
  int calls(const std::string& host, const std::string& path, const std::string& method = "GET") const;
  // Every request received so far, in arrival order.
  std::vector<fakeRequest> received() const;

  int port() const { return port_; }
  // The plain HTTP server behind the TLS front. Taken for a proxy it refuses every CONNECT,
  // as a proxy that does not let the launcher through.
  int plainPort() const { return plainPort_; }
  const std::filesystem::path& caFile() const { return caFile_; }
  // Client settings that send every name in fakeHostNames() (port 443) here and trust the test CA.
  httpSettings settings() const;

 private:
  using routeKey = std::tuple<std::string, std::string, std::string>;  // host, path, method

  fakeResponse dispatch(const fakeRequest& request);
  void pause(std::chrono::milliseconds delay);

  testCA ca_;
  std::filesystem::path directory_;
  std::filesystem::path caFile_;
  std::unique_ptr<httplib::Server> server_;  // plain HTTP on loopback, behind front_
  std::unique_ptr<tlsFront> front_;
  int port_ = 0;
  int plainPort_ = 0;
  std::thread thread_;
  std::atomic<bool> listenEnded_{false};

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  int answering_ = 0;  // routes answering now
  std::map<routeKey, handler> routes_;
  std::map<routeKey, int> calls_;
  std::vector<fakeRequest> received_;
};

}  // namespace kestro
