#include "loopback_server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "api_server.h"
#include "stop_signal.h"
#include "text.h"

namespace kestro {

struct loopbackServer::state {
  httplib::Server server;
  int port = 0;
  std::thread serving;
  std::atomic<bool> servingEnded{false};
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
    if (equalsIgnoringCase(name, "Content-Type")) contentType = value;
    else to.set_header(name, value);
  }
  if (!from.body.empty() || !contentType.empty()) to.set_content(from.body, contentType);
  if (from.body.empty() && !contentType.empty()) to.set_header("Content-Type", contentType);
}

bool hasBody(const httplib::Request& request) {
  return request.has_header("Transfer-Encoding") ||
         (request.has_header("Content-Length") && request.get_header_value("Content-Length") != "0");
}

}  // namespace

loopbackServer::loopbackServer() : state_(std::make_unique<state>()) {}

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
    if (chosen <= 0) return fail("listen tcp 127.0.0.1:0: no free port");
    server->state_->port = chosen;
  } else {
    if (!http.bind_to_port(host, static_cast<int>(port)))
      return fail("listen tcp 127.0.0.1:" + std::to_string(port) + ": bind: address already in use");
    server->state_->port = static_cast<int>(port);
  }
  return server;
}

std::string loopbackServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

void loopbackServer::serve(apiHandler& handler, std::shared_ptr<stopSignal> stop) {
  auto& http = state_->server;
  // Limits of a local server that only our page talks to: slow clients cannot hold a task for
  // long, and a browser's keep-alive connection is reused for a minute of status polls.
  http.set_read_timeout(5, 0);
  http.set_write_timeout(240, 0);
  http.set_keep_alive_timeout(60);
  http.set_keep_alive_max_count(1000);
  http.new_task_queue = [] { return new httplib::ThreadPool(32); };

  // Requests that carry no body to read are answered before the library reads anything.
  http.set_pre_routing_handler([&handler](const httplib::Request& request, httplib::Response& response) {
    bool bodyMethod = request.method == "POST" || request.method == "PUT" || request.method == "PATCH" ||
                      request.method == "DELETE";
    if (bodyMethod && hasBody(request)) return httplib::Server::HandlerResponse::Unhandled;
    write(handler.handle(convert(request)), response);
    // A body we did not read must not be taken for the next request on this connection.
    if (hasBody(request)) response.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  });

  // Requests with a body: the route decides whether and how much of it to read. What it leaves
  // is read and dropped (up to a bound), so the answer reaches a client that is still sending
  // and the connection stays usable for the next request.
  auto withBody = [&handler](const httplib::Request& request, httplib::Response& response,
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
        std::size_t room = static_cast<std::size_t>(limit + 1 - std::min<std::uint64_t>(kept.size(), limit + 1));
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
    serverResponse answer = handler.handle(converted);
    if (!readOnce) readKeeping(0);
    write(answer, response);
    if (!complete) response.set_header("Connection", "close");
  };
  http.Post(".*", withBody);
  http.Put(".*", withBody);
  http.Patch(".*", withBody);
  http.Delete(".*", withBody);

  state_->serving = std::thread([this, stop] {
    bool clean = state_->server.listen_after_bind();
    state_->servingEnded = true;
    if (!clean && !stop->closed())
      stop->reportServeError(makeError("http: the loopback server stopped unexpectedly"));
  });
}

void loopbackServer::close() {
  // The library's stop() does nothing until its accept loop runs, so a close that comes right
  // after serve() waits for the loop to start (or to have ended) before stopping it.
  if (state_->serving.joinable()) {
    while (!state_->server.is_running() && !state_->servingEnded)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  state_->server.stop();
  if (state_->serving.joinable()) state_->serving.join();
}

}  // namespace kestro
