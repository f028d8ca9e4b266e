#include "net/loopback_server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/text.h"

namespace kestro {

// Shared with the serving thread, which may outlive the server object after a close with a
// grace period.
struct loopbackServer::state {
  httplib::Server server;
  int port = 0;
  std::thread serving;
  bool served = false;  // serve() ran; its thread may since have been joined or left to finish
  // The library's stop() may run once: a second call while the accept loop is still ending
  // finds no listening socket (a failed assertion in a debug build of the library).
  bool stopped = false;
  std::atomic<bool> servingEnded{false};
  std::mutex mutex;
  std::condition_variable ended;
};

namespace {

serverRequest convert(const httplib::Request& request) {
  serverRequest converted;
  converted.method = request.method;
  converted.path = request.path;
  for (const auto& [name, value] : request.params) converted.query.emplace_back(name, value);
  for (const auto& [name, value] : request.headers) converted.headers.emplace_back(name, value);
  return converted;
}

void write(const serverResponse& from, httplib::Response& to) {
  to.status = from.status;
  std::string contentType;
  for (const auto& [name, value] : from.headers) {
    if (equalsIgnoringCase(name, "Content-Type"))
      contentType = value;
    else
      to.set_header(name, value);
  }
  if (!from.body.empty() || !contentType.empty()) to.set_content(from.body, contentType);
  if (from.body.empty() && !contentType.empty()) to.set_header("Content-Type", contentType);
}

// The request line and header fields as they came, near enough to hold a client to a budget.
std::size_t headerBytes(const httplib::Request& request) {
  std::size_t total = request.method.size() + request.target.size() + request.version.size() + 4;
  for (const auto& [name, value] : request.headers) total += name.size() + value.size() + 4;
  return total;
}

bool hasBody(const httplib::Request& request) {
  return request.has_header("Transfer-Encoding") ||
         (request.has_header("Content-Length") && request.get_header_value("Content-Length") != "0");
}

}  // namespace

loopbackServer::loopbackServer() : state_(std::make_shared<state>()) {}

loopbackServer::~loopbackServer() { close(); }

result<std::unique_ptr<loopbackServer>> loopbackServer::listen(long port) {
  if (port < 0 || port > 65535) return fail("listen tcp: address " + std::to_string(port) + ": invalid port");
  std::unique_ptr<loopbackServer> server(new loopbackServer());
  auto& http = server->state_->server;
#ifndef _WIN32
  // The library's default also sets SO_REUSEPORT, which would let a second copy share a fixed
  // port with the first instead of failing to listen.
  http.set_socket_options([](socket_t socket) {
    int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
  });
#else
  // Windows' SO_REUSEADDR would let another program take the port over; use none.
  http.set_socket_options([](socket_t) {});
#endif
  const std::string host = "127.0.0.1";
  if (port == 0) {
    int chosen = http.bind_to_any_port(host);
    // A listener that never bound has no port to give back when it closes.
    if (chosen <= 0) {
      server->state_->served = true;
      return fail("listen tcp 127.0.0.1:0: no free port");
    }
    server->state_->port = chosen;
  } else {
    if (!http.bind_to_port(host, static_cast<int>(port))) {
      server->state_->served = true;
      return fail("listen tcp 127.0.0.1:" + std::to_string(port) + ": bind: address already in use");
    }
    server->state_->port = static_cast<int>(port);
  }
  return server;
}

std::string loopbackServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

int loopbackServer::port() const { return state_->port; }

void loopbackServer::serve(requestHandler handler, const serverLimits& limits,
                           std::function<void(status)> ended) {
  auto& http = state_->server;
  http.set_read_timeout(limits.readTimeoutSeconds, 0);
  http.set_write_timeout(limits.writeTimeoutSeconds, 0);
  http.set_keep_alive_timeout(limits.keepAliveSeconds);
  http.set_keep_alive_max_count(static_cast<std::size_t>(std::max(limits.requestsPerConnection, 1)));
  const int threads = std::max(limits.threads, 1);
  http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  const std::size_t maxHeaderBytes = limits.maxHeaderBytes;

  // Requests that carry no body to read are answered before the library reads anything.
  http.set_pre_routing_handler(
      [handler, maxHeaderBytes](const httplib::Request& request, httplib::Response& response) {
        if (maxHeaderBytes > 0 && headerBytes(request) > maxHeaderBytes) {
          write(plainTextResponse(431, "431 Request Header Fields Too Large"), response);
          response.set_header("Connection", "close");
          return httplib::Server::HandlerResponse::Handled;
        }
        bool bodyMethod = request.method == "POST" || request.method == "PUT" || request.method == "PATCH" ||
                          request.method == "DELETE";
        if (bodyMethod && hasBody(request)) return httplib::Server::HandlerResponse::Unhandled;
        write(handler(convert(request)), response);
        // A body we did not read must not be taken for the next request on this connection.
        if (hasBody(request)) response.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
      });

  // Requests with a body: the route decides whether and how much of it to read. What it leaves
  // is read and dropped (up to a bound), so the answer reaches a client that is still sending
  // and the connection stays usable for the next request.
  auto withBody = [handler](const httplib::Request& request, httplib::Response& response,
                            const httplib::ContentReader& reader) {
    constexpr std::uint64_t discardLimit = 96ull << 20;
    serverRequest converted = convert(request);
    bool readOnce = false;
    bool complete = false;
    auto readKeeping = [&](std::uint64_t limit) {
      readOnce = true;
      std::string kept;
      std::uint64_t discarded = 0;
      complete = reader([&](const char* data, std::size_t length) {
        std::size_t room =
            static_cast<std::size_t>(limit + 1 - std::min<std::uint64_t>(kept.size(), limit + 1));
        std::size_t keep = std::min(room, length);
        kept.append(data, keep);
        discarded += length - keep;
        return discarded <= discardLimit;
      });
      return kept;
    };
    converted.readBody = [&](std::uint64_t limit) -> result<std::string> {
      if (readOnce) return fail("http: request body read twice");
      std::string kept = readKeeping(limit);
      // Stopping after limit + 1 bytes is not a read failure: the caller sees it is too large.
      if (!complete && kept.size() <= limit) return fail("http: request body could not be read");
      return kept;
    };
    serverResponse answer = handler(converted);
    if (!readOnce) readKeeping(0);
    write(answer, response);
    if (!complete) response.set_header("Connection", "close");
  };
  http.Post(".*", withBody);
  http.Put(".*", withBody);
  http.Patch(".*", withBody);
  http.Delete(".*", withBody);

  state_->served = true;
  state_->serving = std::thread([shared = state_, ended = std::move(ended)] {
    bool clean = shared->server.listen_after_bind();
    {
      std::lock_guard lock(shared->mutex);
      shared->servingEnded = true;
    }
    shared->ended.notify_all();
    if (ended) ended(clean ? ok : status(fail("http: the loopback server stopped unexpectedly")));
  });
}

namespace {

// The library's stop() does nothing until its accept loop runs, so a close that comes right
// after serve() waits for the loop to start (or to have ended) before stopping it.
void stopServing(const std::shared_ptr<loopbackServer::state>& state) {
  loopbackServer::state& shared = *state;
  if (shared.stopped) return;
  shared.stopped = true;
  // The library closes its listening socket only when its accept loop ends, so a listener that
  // never served runs the loop briefly to give the port back.
  if (!shared.served) {
    shared.served = true;
    shared.serving = std::thread([state] {
      state->server.listen_after_bind();
      {
        std::lock_guard lock(state->mutex);
        state->servingEnded = true;
      }
      state->ended.notify_all();
    });
  }
  if (shared.serving.joinable()) {
    while (!shared.server.is_running() && !shared.servingEnded)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  shared.server.stop();
}

}  // namespace

void loopbackServer::close() {
  stopServing(state_);
  if (state_->serving.joinable()) state_->serving.join();
}

bool loopbackServer::close(std::chrono::milliseconds grace) {
  stopServing(state_);
  if (!state_->serving.joinable()) return true;
  bool ended;
  {
    std::unique_lock lock(state_->mutex);
    ended = state_->ended.wait_for(lock, grace, [this] { return state_->servingEnded.load(); });
  }
  // A connection still under way finishes on its own within the server's limits; the serving
  // thread keeps the shared state alive until then.
  if (ended)
    state_->serving.join();
  else
    state_->serving.detach();
  return ended;
}

}  // namespace kestro
