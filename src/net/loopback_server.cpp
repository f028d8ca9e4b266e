#include "net/loopback_server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/text.h"
#include "net/request_head.h"
#include "net/sockets.h"

// How the server spends its threads. One gate thread accepts connections and waits on all of
// them at once until a request's whole head has arrived, so a connection that sends nothing, or
// sends its head a byte at a time, costs a socket and never a worker. Only a request whose head
// is complete goes to a worker, which lets the HTTP library parse it, read its body and write the
// answer, and then hands the connection back to the gate with whatever bytes followed.
namespace kestro {

using clock = std::chrono::steady_clock;

// exchangeServer and servedConnection have names of their own rather than a place in an
// anonymous namespace because loopbackServer::state, which has external linkage, holds them.

// The HTTP library's request reading and answer writing, driven one request at a time on a
// stream of our own instead of its own accept loop.
//
// Why a subclass: cpp-httplib 0.11.4 (Debian's libcpp-httplib-dev, and the same header in the
// Windows build) reads a request and writes its answer only in Server::process_request(Stream&,
// ...), which is protected; this class makes it callable and changes nothing else. The public
// way in, listen() or bind_to_port() with listen_after_bind(), runs the library's own accept
// loop on a socket it opened itself and gives each connection to the private
// process_and_close_socket(socket), which reads the raw socket through the library's own
// stream and keeps a worker on a connection for as long as it is kept alive. No public member
// takes a Stream or bytes already received, and new_task_queue sees each connection only as a
// closure around that call. So nothing public lets the gate come first: the peer's user vetted
// before a byte is read, the head gathered without a worker under the idle and head deadlines
// and its byte budget, Range fields taken out of the bytes, and what follows a request handed
// back for the next one. Everything else (routes, pre- and post-routing handlers, keep-alive
// limits) goes through the public interface.
class exchangeServer : public httplib::Server {
 public:
  using httplib::Server::process_request;
};

// One connection between requests or inside one: the bytes received and not yet parsed.
struct servedConnection {
  socketHandle socket = noSocket;
  std::string bytes;
  std::size_t offset = 0;  // bytes before it have been parsed
  clock::time_point deadline;
  bool headStarted = false;  // the current request's first byte has arrived
  bool unexamined = false;   // bytes came since the gate last looked for the head's end
  bool refused = false;      // answered 431; what still comes is read and dropped for a while
  bool peerTrusted = false;  // the peer runs as our user; nothing is read from it before
  std::size_t dropped = 0;
  int answered = 0;

  std::string_view unread() const { return std::string_view(bytes).substr(offset); }
  void consume(std::size_t count) {
    offset += count;
    if (offset == bytes.size()) {
      bytes.clear();
      offset = 0;
    }
  }
  void compact() {
    bytes.erase(0, offset);
    offset = 0;
  }
  ~servedConnection() { closeSocket(socket); }
};

namespace {

// What the handlers learn of the request under way on a worker thread.
struct requestUnderWay {
  bool handled = false;     // our handler answered it; otherwise the library refused it
  bool closeAfter = false;  // the answer says the connection ends
  // The request's Accept-Encoding fields, kept from the library: it would compress every
  // answer of a compressible type on each request, while our handlers answer with bytes
  // compressed once, when the program was built.
  headerList acceptEncoding;
};
thread_local requestUnderWay* current = nullptr;

// The connection as the HTTP library reads and writes it: parsed bytes come from the buffer the
// gate filled, the body from the socket, each wait bounded by the server's limits.
class connectionStream final : public httplib::Stream {
 public:
  connectionStream(servedConnection& from, const serverLimits& limits) : connection_(from), limits_(limits) {}

  bool broken() const { return broken_; }

  bool is_readable() const override {
    return !connection_.unread().empty() || waitFor(false, std::chrono::seconds(limits_.readTimeoutSeconds));
  }
  bool is_writable() const override {
    return waitFor(true, std::chrono::seconds(limits_.writeTimeoutSeconds));
  }

  ssize_t read(char* data, size_t size) override {
    if (connection_.unread().empty()) {
      long filled = fill();
      if (filled <= 0) return filled;
    }
    std::string_view unread = connection_.unread();
    std::size_t count = std::min(size, unread.size());
    std::memcpy(data, unread.data(), count);
    connection_.consume(count);
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* data, size_t size) override {
    std::size_t written = 0;
    while (written < size) {
      socketIO sent = sendSome(connection_.socket, data + written, size - written);
      if (sent.outcome == socketIO::moved) {
        written += sent.bytes;
      } else if (sent.outcome != socketIO::wouldBlock ||
                 !waitFor(true, std::chrono::seconds(limits_.writeTimeoutSeconds))) {
        broken_ = true;
        return -1;
      }
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return static_cast<socket_t>(connection_.socket); }

 private:
  // Receives what has come into the empty buffer: the byte count, 0 at the peer's end, -1 on a
  // failure or when nothing came within the read timeout.
  long fill() {
    constexpr std::size_t chunk = 64 << 10;
    for (;;) {
      connection_.bytes.resize(chunk);
      socketIO received = receiveSome(connection_.socket, connection_.bytes.data(), chunk);
      connection_.bytes.resize(received.outcome == socketIO::moved ? received.bytes : 0);
      connection_.offset = 0;
      switch (received.outcome) {
        case socketIO::moved: return static_cast<long>(received.bytes);
        case socketIO::closed: broken_ = true; return 0;
        case socketIO::wouldBlock:
          if (waitFor(false, std::chrono::seconds(limits_.readTimeoutSeconds))) continue;
          [[fallthrough]];
        case socketIO::failed: broken_ = true; return -1;
      }
    }
  }

  // Waits at most timeout, and never past the request's deadline for reading its body or for
  // writing its answer, which the first wait of each kind starts.
  bool waitFor(bool writing, std::chrono::milliseconds timeout) const {
    auto& until = writing ? answerUntil_ : bodyUntil_;
    const auto now = clock::now();
    if (!until) until = now + std::chrono::seconds(writing ? limits_.answerSeconds : limits_.bodySeconds);
    if (now >= *until) return false;
    timeout = std::min(timeout, std::chrono::ceil<std::chrono::milliseconds>(*until - now));
    std::vector<socketWait> wait{{.socket = connection_.socket, .forWriting = writing}};
    return waitForSockets(wait, timeout) && wait[0].ready;
  }

  servedConnection& connection_;
  const serverLimits& limits_;
  bool broken_ = false;
  mutable std::optional<clock::time_point> bodyUntil_;
  mutable std::optional<clock::time_point> answerUntil_;
};

serverRequest convert(const httplib::Request& request) {
  serverRequest converted;
  converted.method = request.method;
  converted.path = request.path;
  for (const auto& [name, value] : request.params) converted.query.emplace_back(name, value);
  for (const auto& [name, value] : request.headers) converted.headers.emplace_back(name, value);
  if (current)
    converted.headers.insert(converted.headers.end(), current->acceptEncoding.begin(),
                             current->acceptEncoding.end());
  return converted;
}

void write(const serverResponse& from, httplib::Response& to) {
  to.status = from.status;
  for (const auto& [name, value] : from.headers) to.set_header(name, value);
  // The library writes no body for HEAD but takes the length from it, so a HEAD answer carries
  // the GET answer's length.
  to.body = from.body;
  // Ranges are taken out of requests before the library sees them: every answer is whole.
  to.set_header("Accept-Ranges", "none");
  if (current) current->handled = true;
}

bool hasBody(const httplib::Request& request) {
  return request.has_header("Transfer-Encoding") ||
         (request.has_header("Content-Length") && request.get_header_value("Content-Length") != "0");
}

}  // namespace

// Shared with the gate thread, which may outlive the server object after a close with a grace
// period.
struct loopbackServer::state {
  exchangeServer http;
  socketHandle listener = noSocket;
  int port = 0;
  serverLimits limits;
  wakeSocket wake;
  std::unique_ptr<httplib::ThreadPool> workers;
  std::thread gate;
  bool served = false;  // serve() ran; the gate may since have been joined or left to finish
  bool closed = false;  // close() ran

  std::mutex mutex;
  std::condition_variable ended;
  bool stopping = false;  // under mutex: no connection goes back to the gate
  bool gateEnded = false;
  std::vector<std::shared_ptr<servedConnection>> handedBack;  // under mutex
};

namespace {

using sharedState = std::shared_ptr<loopbackServer::state>;

void handBack(const sharedState& shared, std::shared_ptr<servedConnection> from) {
  from->compact();
  from->headStarted = !from->bytes.empty();
  from->unexamined = from->headStarted;
  from->deadline = clock::now() + std::chrono::seconds(from->headStarted ? shared->limits.headSeconds
                                                                         : shared->limits.keepAliveSeconds);
  {
    std::lock_guard lock(shared->mutex);
    if (shared->stopping) return;  // the connection closes with the last reference
    shared->handedBack.push_back(std::move(from));
  }
  shared->wake.wake();
}

// Takes the Accept-Encoding fields out of the request before the library routes it, so that the
// library leaves every answer's body as our handler wrote it.
void keepEncodingFromLibrary(httplib::Request& request) {
  if (!current) return;
  auto [first, last] = request.headers.equal_range("Accept-Encoding");
  for (auto at = first; at != last; ++at) current->acceptEncoding.emplace_back(at->first, at->second);
  request.headers.erase(first, last);
}

// A worker's part: one request whose head is in the buffer, answered by the library, then the
// connection goes back to the gate unless it ends here.
void answer(const sharedState& shared, std::shared_ptr<servedConnection> from) {
  requestUnderWay under;
  current = &under;
  connectionStream stream(*from, shared->limits);
  bool closeAfter = ++from->answered >= shared->limits.requestsPerConnection;
  {
    std::lock_guard lock(shared->mutex);
    closeAfter = closeAfter || shared->stopping;
  }
  bool closedByRequest = false;
  bool written = shared->http.process_request(stream, closeAfter, closedByRequest, keepEncodingFromLibrary);
  current = nullptr;
  // What the library refused itself (a malformed head, say) leaves the stream at an unknown
  // place, so that connection ends too.
  if (!written || closedByRequest || closeAfter || under.closeAfter || !under.handled || stream.broken())
    return;
  handBack(shared, std::move(from));
}

// An answer the gate writes itself, before the library has seen the request.
std::string refusal(int status, std::string_view reason) {
  std::string line = std::to_string(status) + " " + std::string(reason);
  serverResponse response = plainTextResponse(status, line);
  std::string wire = "HTTP/1.1 " + line + "\r\n";
  for (const auto& [name, value] : response.headers) wire += name + ": " + value + "\r\n";
  wire += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
  return wire + response.body;
}

class gate {
 public:
  explicit gate(sharedState shared) : shared_(std::move(shared)), limits_(shared_->limits) {}

  // Serves until the server stops; false when waiting on the sockets failed.
  bool run() {
    for (;;) {
      {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopping) return true;
        for (auto& back : shared_->handedBack) waiting_.push_back(std::move(back));
        shared_->handedBack.clear();
      }
      auto now = clock::now();
      std::erase_if(waiting_, [&](const std::shared_ptr<servedConnection>& c) { return !advance(c, now); });

      std::vector<socketWait> sockets{{.socket = shared_->wake.handle()}};
      bool listening = now >= acceptPausedUntil_;
      if (listening) sockets.push_back({.socket = shared_->listener});
      auto wakeAt = listening ? now + std::chrono::seconds(60) : acceptPausedUntil_;
      for (const auto& c : waiting_) {
        sockets.push_back({.socket = c->socket});
        wakeAt = std::min(wakeAt, c->deadline);
      }
      auto timeout = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now);
      if (!waitForSockets(sockets, std::max(timeout, std::chrono::milliseconds(0)))) return false;

      if (sockets[0].ready) shared_->wake.drain();
      const std::size_t first = listening ? 2 : 1;
      // Taken before accepting, which may drop a waiting connection and so move the others.
      std::vector<std::shared_ptr<servedConnection>> ready;
      for (std::size_t i = first; i < sockets.size(); ++i)
        if (sockets[i].ready) ready.push_back(waiting_[i - first]);
      if (listening && sockets[1].ready) acceptWaiting();
      vetPeers(ready);
      now = clock::now();
      for (const auto& c : ready) {
        if (!c->peerTrusted || !receive(*c)) c->deadline = now;  // gone or refused: the next pass drops it
      }
    }
  }

  // Closes what waits; workers close what they hold once their request is answered.
  void closeAll() { waiting_.clear(); }

 private:
  void acceptWaiting() {
    bool took = false;
    for (;;) {
      socketHandle accepted = acceptConnection(shared_->listener);
      if (accepted == noSocket) break;
      took = true;
      auto c = std::make_shared<servedConnection>();
      c->socket = accepted;
      c->deadline = clock::now() + std::chrono::seconds(limits_.keepAliveSeconds);
      waiting_.push_back(std::move(c));
      // Past the cap the connection that would wait longest for nothing goes first, so a
      // flood of silent connections cannot keep a real one out.
      if (waiting_.size() > limits_.maxWaitingConnections) {
        auto oldest = std::min_element(waiting_.begin(), waiting_.end(), [](const auto& a, const auto& b) {
          return a->deadline < b->deadline;
        });
        waiting_.erase(oldest);
      }
    }
    // Ready yet nothing to take: out of descriptors, say. Listen again shortly rather than spin.
    if (!took) acceptPausedUntil_ = clock::now() + std::chrono::milliseconds(100);
  }

  // The page's token keeps other web sites out, but any program on the machine could read it
  // from the page: only programs of the user we run as are listened to, and another user's
  // connection ends before a byte of it is read. A connection is vetted when its first bytes are
  // there, so the system surely knows who sent them, and all that arrived together at once.
  void vetPeers(const std::vector<std::shared_ptr<servedConnection>>& ready) {
    std::vector<servedConnection*> arrived;
    std::vector<socketHandle> handles;
    for (const auto& c : ready) {
      if (c->peerTrusted) continue;
      arrived.push_back(c.get());
      handles.push_back(c->socket);
    }
    if (arrived.empty()) return;
    std::vector<bool> trusted = peersAreSameUser(handles);
    for (std::size_t k = 0; k < arrived.size(); ++k) arrived[k]->peerTrusted = trusted[k];
  }

  // Reads what has come; false when the connection is over.
  bool receive(servedConnection& c) {
    char chunk[16 << 10];
    // A bounded share per pass, so one fast sender cannot keep the gate from the others.
    for (int pass = 0; pass < 64; ++pass) {
      socketIO received = receiveSome(c.socket, chunk, sizeof chunk);
      if (received.outcome == socketIO::wouldBlock) return true;
      if (received.outcome != socketIO::moved) return false;
      if (c.refused) {
        // Read and dropped so the peer gets to read our answer before the close, but only so
        // much: a sender that goes on is cut off.
        c.dropped += received.bytes;
        if (c.dropped > (1u << 20)) return false;
        continue;
      }
      if (!c.headStarted) {
        c.headStarted = true;
        c.deadline = clock::now() + std::chrono::seconds(limits_.headSeconds);
      }
      c.bytes.append(chunk, received.bytes);
      c.unexamined = true;
      if (c.bytes.size() > limits_.maxHeaderBytes) return true;  // judged by advance()
    }
    return true;
  }

  // Moves a waiting connection on: a complete head goes to a worker, a head over the limit is
  // refused, an expired wait ends. False when the connection leaves the gate.
  bool advance(const std::shared_ptr<servedConnection>& waiting, clock::time_point now) {
    servedConnection& c = *waiting;
    if (c.refused || !c.unexamined) return now < c.deadline;
    c.unexamined = false;
    skipEmptyLines(c.bytes);
    std::optional<std::size_t> head = headLength(c.bytes);
    if ((head && *head > limits_.maxHeaderBytes) || (!head && c.bytes.size() > limits_.maxHeaderBytes)) {
      refuse(c, 431, "Request Header Fields Too Large");
      return true;
    }
    if (head) {
      // Our answers are whole; a range would have the library cut them short.
      c.bytes = withoutRangeFields(c.bytes, *head);
      // The gate lets go of it here; the worker owns it until it hands it back.
      shared_->workers->enqueue([shared = shared_, waiting] { answer(shared, waiting); });
      return false;
    }
    return now < c.deadline;
  }

  void refuse(servedConnection& c, int status, std::string_view text) {
    // A short answer fits the empty send buffer of a new connection; what does not is dropped.
    std::string wire = refusal(status, text);
    (void)sendSome(c.socket, wire.data(), wire.size());
    shutdownSending(c.socket);
    c.bytes.clear();
    c.offset = 0;
    c.refused = true;
    // Long enough for the peer to read the answer before the close resets the connection.
    c.deadline = clock::now() + std::chrono::seconds(2);
  }

  sharedState shared_;
  const serverLimits& limits_;
  std::vector<std::shared_ptr<servedConnection>> waiting_;
  clock::time_point acceptPausedUntil_{};
};

}  // namespace

loopbackServer::loopbackServer() : state_(std::make_shared<state>()) {}

loopbackServer::~loopbackServer() { close(); }

result<std::unique_ptr<loopbackServer>> loopbackServer::listen(long port) {
  if (port < 0 || port > 65535) return fail("listen tcp: address " + std::to_string(port) + ": invalid port");
  auto listening = listenLoopback(port);
  if (!listening) return fail(listening.error());
  std::unique_ptr<loopbackServer> server(new loopbackServer());
  server->state_->listener = listening->socket;
  server->state_->port = listening->port;
  if (!server->state_->wake.usable())
    return fail("listen tcp 127.0.0.1:" + std::to_string(listening->port) +
                ": no socket to wake the server with");
  return server;
}

std::string loopbackServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

int loopbackServer::port() const { return state_->port; }

namespace {

// The limits kept to: at least one worker, and at least one request on a connection.
serverLimits usable(serverLimits limits) {
  limits.threads = std::max(limits.threads, 1);
  limits.requestsPerConnection = std::max(limits.requestsPerConnection, 1);
  return limits;
}

// Requests that carry no body to read are answered before the library reads anything.
httplib::Server::HandlerWithResponse answerBeforeBody(requestHandler handler) {
  return [handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
    bool bodyMethod = request.method == "POST" || request.method == "PUT" || request.method == "PATCH" ||
                      request.method == "DELETE";
    if (bodyMethod && hasBody(request)) return httplib::Server::HandlerResponse::Unhandled;
    write(handler(convert(request)), response);
    // A body we did not read must not be taken for the next request on this connection.
    if (hasBody(request) && current) current->closeAfter = true;
    return httplib::Server::HandlerResponse::Handled;
  };
}

// A request's body as its handler reads it, at most once, through the library's reader. What
// the handler leaves is read and dropped (up to a bound), so the answer reaches a client that
// is still sending and the connection stays usable for the next request.
class bodyReading {
 public:
  explicit bodyReading(const httplib::ContentReader& reader) : reader_(reader) {}

  // serverRequest::readBody: the body, or its first limit + 1 bytes when it is larger.
  result<std::string> read(std::uint64_t limit) {
    if (readOnce_) return fail("http: request body read twice");
    std::string kept = readKeeping(limit);
    // Stopping after limit + 1 bytes is not a read failure: the caller sees it is too large.
    if (!complete_ && kept.size() <= limit) return fail("http: request body could not be read");
    return kept;
  }

  // Reads and drops the body when the handler did not read it.
  void finish() {
    if (!readOnce_) readKeeping(0);
  }

  // False when some of the body is left unread on the connection.
  bool complete() const { return complete_; }

 private:
  std::string readKeeping(std::uint64_t limit) {
    constexpr std::uint64_t discardLimit = 96ull << 20;
    readOnce_ = true;
    std::string kept;
    std::uint64_t discarded = 0;
    complete_ = reader_([&](const char* data, std::size_t length) {
      std::size_t room =
          static_cast<std::size_t>(limit + 1 - std::min<std::uint64_t>(kept.size(), limit + 1));
      std::size_t keep = std::min(room, length);
      kept.append(data, keep);
      discarded += length - keep;
      return discarded <= discardLimit;
    });
    return kept;
  }

  const httplib::ContentReader& reader_;
  bool readOnce_ = false;
  bool complete_ = false;
};

// Requests with a body: the handler decides whether and how much of it to read.
httplib::Server::HandlerWithContentReader answerWithBody(requestHandler handler) {
  return [handler = std::move(handler)](const httplib::Request& request, httplib::Response& response,
                                        const httplib::ContentReader& reader) {
    serverRequest converted = convert(request);
    bodyReading body(reader);
    converted.readBody = [&body](std::uint64_t limit) { return body.read(limit); };
    serverResponse answer = handler(converted);
    body.finish();
    write(answer, response);
    if (!body.complete() && current) current->closeAfter = true;
  };
}

// Every request goes to handler: those without a body before the library reads further, those
// with one through a route that lets handler read it.
void routeAll(httplib::Server& http, const requestHandler& handler) {
  http.set_pre_routing_handler(answerBeforeBody(handler));
  const auto withBody = answerWithBody(handler);
  http.Post(".*", withBody);
  http.Put(".*", withBody);
  http.Patch(".*", withBody);
  http.Delete(".*", withBody);
  http.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.get_header_value("Connection") == "close" && current) current->closeAfter = true;
  });
}

// The gate thread: serves until the server stops, closes what waits and the listener, lets the
// workers answer the requests under way, then says how serving ended.
void runGate(const sharedState& shared, const std::function<void(status)>& ended) {
  gate serving(shared);
  bool clean = serving.run();
  {
    std::lock_guard lock(shared->mutex);
    shared->stopping = true;
    shared->handedBack.clear();
  }
  serving.closeAll();
  closeSocket(shared->listener);
  // Requests under way are answered; their connections close after.
  shared->workers->shutdown();
  {
    std::lock_guard lock(shared->mutex);
    shared->gateEnded = true;
  }
  shared->ended.notify_all();
  if (ended) ended(clean ? ok : status(fail("http: the loopback server stopped unexpectedly")));
}

}  // namespace

void loopbackServer::serve(const requestHandler& handler, const serverLimits& limits,
                           std::function<void(status)> ended) {
  auto& shared = *state_;
  shared.limits = usable(limits);
  // What the answers announce; the gate keeps to the same wait.
  shared.http.set_keep_alive_timeout(shared.limits.keepAliveSeconds);
  shared.http.set_keep_alive_max_count(static_cast<std::size_t>(shared.limits.requestsPerConnection));
  routeAll(shared.http, handler);
  shared.workers = std::make_unique<httplib::ThreadPool>(static_cast<std::size_t>(shared.limits.threads));
  shared.served = true;
  shared.gate = std::thread([state = state_, ended = std::move(ended)] { runGate(state, ended); });
}

namespace {

// Stops accepting; a listener that never served closes at once.
void stopServing(const std::shared_ptr<loopbackServer::state>& state) {
  loopbackServer::state& shared = *state;
  if (shared.closed) return;
  shared.closed = true;
  if (!shared.served) {
    closeSocket(shared.listener);
    return;
  }
  {
    std::lock_guard lock(shared.mutex);
    shared.stopping = true;
  }
  shared.wake.wake();
}

}  // namespace

void loopbackServer::close() {
  stopServing(state_);
  if (state_->gate.joinable()) state_->gate.join();
}

bool loopbackServer::close(std::chrono::milliseconds grace) {
  stopServing(state_);
  if (!state_->gate.joinable()) return true;
  bool ended;
  {
    std::unique_lock lock(state_->mutex);
    ended = state_->ended.wait_for(lock, grace, [this] { return state_->gateEnded; });
  }
  // A request still under way finishes on its own within the server's limits; the gate thread
  // keeps the shared state alive until then.
  if (ended)
    state_->gate.join();
  else
    state_->gate.detach();
  return ended;
}

}  // namespace kestro
