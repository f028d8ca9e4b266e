// The handler behind a real socket: what only the HTTP library's side can get wrong (reading
// bodies up to a limit, refusing without reading, stopping cleanly).
#include "net/loopback_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "app/api_routes.h"
#include "base/text.h"
#include "net/sockets.h"
#include "other_user.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestro {
namespace {

class LoopbackServer : public ::testing::Test {
 protected:
  void SetUp() override {
    owner.http = std::make_unique<httpClient>();
    stop = std::make_shared<stopSignal>();
    auto listening = loopbackServer::listen(0);
    ASSERT_TRUE(listening) << listening.error().text;
    server = std::move(*listening);
    auto made = makeLauncherAPI(owner, server->baseURL(), stop);
    ASSERT_TRUE(made);
    handler = std::move(*made);
    // A route shaped like the JAR upload: refuses before reading when asked to, otherwise reads
    // at most the limit.
    handler->addJSONRoute("POST", "/api/upload", [this](const serverRequest& request) -> result<jsonValue> {
      if (request.queryValue("refuse") == "1") return fail("refused before reading");
      auto body = request.body(limit);
      if (!body || body->size() > limit) return fail("too large");
      return jsonValue{{"size", body->size()}};
    });
    serveAPI(*server, *handler, stop);
    client = std::make_unique<httplib::Client>(server->baseURL());
  }

  void TearDown() override {
    if (server) server->close();
  }

  httplib::Headers tokenHeaders() const { return {{"X-Kestro-Token", handler->token()}}; }

  std::uint64_t limit = 1 << 20;
  launcher owner;
  std::shared_ptr<stopSignal> stop;
  std::unique_ptr<loopbackServer> server;
  std::unique_ptr<apiHandler> handler;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(LoopbackServer, BaseURLNamesTheChosenPort) {
  EXPECT_TRUE(server->baseURL().starts_with("http://127.0.0.1:"));
  EXPECT_NE(server->baseURL(), "http://127.0.0.1:0");
  auto health = client->Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 204);
  EXPECT_EQ(health->get_header_value("X-Kestro-Launcher"), "0.8.7");
}

TEST_F(LoopbackServer, BodiesAreReadUpToTheLimitExactly) {
  auto exact =
      client->Post("/api/upload", tokenHeaders(), std::string(limit, 'x'), "application/java-archive");
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->status, 200);
  EXPECT_EQ(exact->body, "{\"size\":" + std::to_string(limit) + "}\n");

  auto over =
      client->Post("/api/upload", tokenHeaders(), std::string(limit + 1, 'x'), "application/java-archive");
  ASSERT_TRUE(over);
  EXPECT_EQ(over->status, 400);
  EXPECT_EQ(over->body, "{\"error\":\"too large\"}\n");
}

TEST_F(LoopbackServer, ARouteCanRefuseWithoutReadingTheBodyAndTheConnectionStaysUsable) {
  auto refused =
      client->Post("/api/upload?refuse=1", tokenHeaders(), std::string(4 << 20, 'x'), "text/plain");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->body, "{\"error\":\"refused before reading\"}\n");
  // The unread body must not be taken for the next request.
  auto next = client->Get("/health");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 204);
}

TEST_F(LoopbackServer, WrongHostIsRefusedOnTheSameSocket) {
  auto response = client->Get("/health", {{"Host", "localhost"}});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 403);
  EXPECT_EQ(response->body, "Invalid host\n");
}

TEST_F(LoopbackServer, CloseStopsServingWithoutAnError) {
  server->close();
  EXPECT_FALSE(client->Get("/health"));
}

TEST(LoopbackListen, ATakenOrImpossiblePortFails) {
  auto first = loopbackServer::listen(0);
  ASSERT_TRUE(first);
  auto port = std::stol((*first)->baseURL().substr(17));
  EXPECT_FALSE(loopbackServer::listen(port));
  EXPECT_FALSE(loopbackServer::listen(70000));
  EXPECT_FALSE(loopbackServer::listen(-1));
}

TEST(LoopbackListen, AListenerThatNeverServedGivesItsPortBack) {
  auto first = loopbackServer::listen(0);
  ASSERT_TRUE(first);
  const int port = (*first)->port();
  first->reset();
  EXPECT_TRUE(loopbackServer::listen(port));
}

// A client speaking raw bytes, for what a well-behaved HTTP client never does.
class rawConnection {
 public:
  explicit rawConnection(int port) : socket_(connectLoopback(port)) {}
  ~rawConnection() { closeSocket(socket_); }
  rawConnection(const rawConnection&) = delete;
  rawConnection& operator=(const rawConnection&) = delete;

  bool connected() const { return socket_ != noSocket; }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      socketIO sent = sendSome(socket_, bytes.data(), bytes.size());
      if (sent.outcome == socketIO::moved)
        bytes.remove_prefix(sent.bytes);
      else if (sent.outcome != socketIO::wouldBlock || !wait(true, std::chrono::seconds(10)))
        return false;
    }
    return true;
  }

  // Collects what arrives until done holds for it, the peer closes, or the time is up.
  std::string receive(std::chrono::milliseconds timeout, const std::function<bool(std::string_view)>& done) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed_ && !done(received_)) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (!wait(false, std::max(left, std::chrono::milliseconds(0)))) break;
      char chunk[16 << 10];
      socketIO got = receiveSome(socket_, chunk, sizeof chunk);
      if (got.outcome == socketIO::moved)
        received_.append(chunk, got.bytes);
      else if (got.outcome != socketIO::wouldBlock)
        closed_ = true;
    }
    return received_;
  }

  // Whether the server ends the connection within the time.
  bool closedWithin(std::chrono::milliseconds timeout) {
    receive(timeout, [](std::string_view) { return false; });
    return closed_;
  }

  void forget() { received_.clear(); }

 private:
  bool wait(bool writing, std::chrono::milliseconds timeout) {
    std::vector<socketWait> sockets{{.socket = socket_, .forWriting = writing}};
    return waitForSockets(sockets, timeout) && sockets[0].ready;
  }

  socketHandle socket_;
  std::string received_;
  bool closed_ = false;
};

// The answers in what a connection received, each with its headers and as much body as its
// Content-Length says (none for HEAD).
struct wireAnswer {
  int status = 0;
  std::vector<std::string> headerLines;
  std::string body;
  int count(std::string_view name) const {
    int found = 0;
    for (const auto& line : headerLines)
      if (equalsIgnoringCase(line.substr(0, line.find(':')), name)) ++found;
    return found;
  }
  std::string value(std::string_view name) const {
    for (const auto& line : headerLines)
      if (equalsIgnoringCase(line.substr(0, line.find(':')), name))
        return trimSpace(line.substr(line.find(':') + 1));
    return "";
  }
};

std::vector<wireAnswer> answersIn(std::string_view bytes, bool head = false) {
  std::vector<wireAnswer> answers;
  for (;;) {
    std::size_t end = bytes.find("\r\n\r\n");
    if (end == std::string_view::npos) return answers;
    wireAnswer answer;
    std::string_view lines = bytes.substr(0, end + 2);
    answer.status = std::atoi(std::string(lines.substr(9, 3)).c_str());
    lines.remove_prefix(lines.find("\r\n") + 2);
    while (!lines.empty()) {
      answer.headerLines.emplace_back(lines.substr(0, lines.find("\r\n")));
      lines.remove_prefix(lines.find("\r\n") + 2);
    }
    std::size_t length = head ? 0 : std::stoul("0" + answer.value("Content-Length"));
    if (bytes.size() < end + 4 + length) return answers;
    answer.body = std::string(bytes.substr(end + 4, length));
    bytes.remove_prefix(end + 4 + length);
    answers.push_back(std::move(answer));
  }
}

auto answers(std::size_t count, bool head = false) {
  return [count, head](std::string_view bytes) { return answersIn(bytes, head).size() >= count; };
}

class AnyHandler : public ::testing::Test {
 protected:
  // Serves the given handler, or one that answers with the method, the path and the query's q.
  void start(serverLimits limits, requestHandler handler = {}) {
    auto listening = loopbackServer::listen(0);
    ASSERT_TRUE(listening);
    server = std::move(*listening);
    if (!handler) {
      handler = [](const serverRequest& request) {
        serverResponse response;
        response.setHeader("Content-Type", "text/plain; charset=utf-8");
        response.body = request.method + " " + request.path + " " + request.queryValue("q");
        return response;
      };
    }
    server->serve(std::move(handler), limits, [this](status outcome) {
      std::lock_guard lock(mutex);
      endings.push_back(static_cast<bool>(outcome));
    });
    client = std::make_unique<httplib::Client>(server->baseURL());
  }

  // The end of serving is reported into endings, so the server stops before the members go.
  void TearDown() override {
    if (server) server->close();
  }

  std::unique_ptr<loopbackServer> server;
  std::unique_ptr<httplib::Client> client;
  std::mutex mutex;
  std::vector<bool> endings;
};

TEST_F(AnyHandler, ServesTheHandlerWithinTheHeaderBudget) {
  start({.maxHeaderBytes = 2048});
  auto small = client->Get("/x?q=1");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->body, "GET /x 1");
  // Two headers, each well under the library's own line limit, over the budget together.
  auto large = client->Get("/x", {{"X-One", std::string(1200, 'a')}, {"X-Two", std::string(1200, 'b')}});
  ASSERT_TRUE(large);
  EXPECT_EQ(large->status, 431);
  EXPECT_EQ(large->body, "431 Request Header Fields Too Large\n");
  server->close();
  std::lock_guard lock(mutex);
  EXPECT_EQ(endings, std::vector<bool>{true});  // a close is a clean end, reported once
}

TEST_F(AnyHandler, AnEndlessHeadIsCutOffAtTheBudgetWithoutBeingKept) {
  start({.maxHeaderBytes = 64 << 10});
  rawConnection flood(server->port());
  ASSERT_TRUE(flood.connected());
  // Header lines until the server answers: it does so once the budget is passed, and then stops
  // reading, so the sender cannot go on for long.
  std::string lines;
  for (int i = 0; i < 256; ++i)
    lines += "X-Filler-" + std::to_string(i) + ": " + std::string(40, 'f') + "\r\n";
  ASSERT_TRUE(flood.send("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  std::size_t sent = 0;
  while (sent < (64u << 20) && flood.send(lines)) {
    sent += lines.size();
    if (answers(1)(flood.receive(std::chrono::milliseconds(0), answers(1)))) break;
  }
  auto answer = answersIn(flood.receive(std::chrono::seconds(10), answers(1)));
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].status, 431);
  EXPECT_EQ(answer[0].value("Connection"), "close");
  EXPECT_LT(sent, 64u << 20);
  EXPECT_TRUE(flood.closedWithin(std::chrono::seconds(10)));
}

TEST_F(AnyHandler, IdleAndTricklingConnectionsHoldNoWorker) {
  // Two workers and waits far longer than the client's patience: before the gate, two silent
  // connections were enough to keep every request waiting.
  start({.readTimeoutSeconds = 30, .keepAliveSeconds = 60, .headSeconds = 60, .threads = 2});
  std::vector<std::unique_ptr<rawConnection>> idle, trickling;
  for (int i = 0; i < 200; ++i) idle.push_back(std::make_unique<rawConnection>(server->port()));
  for (int i = 0; i < 40; ++i) {
    trickling.push_back(std::make_unique<rawConnection>(server->port()));
    ASSERT_TRUE(trickling.back()->send("GET /x HTTP/1.1\r\nHo"));
  }
  // Still shorter than the 30 s a held worker would wait on a silent connection, and long enough
  // for wine, where every new connection's owner is looked up in a slow table.
  client->set_connection_timeout(std::chrono::seconds(25));
  client->set_read_timeout(std::chrono::seconds(25));
  for (int round = 0; round < 3; ++round) {
    auto began = std::chrono::steady_clock::now();
    auto answer = client->Get("/x?q=" + std::to_string(round));
    auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    ASSERT_TRUE(answer) << "round " << round;
    EXPECT_EQ(answer->body, "GET /x " + std::to_string(round));
    // The figure for the record; the check is that it was answered at all within the client's
    // wait, which the silent connections used to outlast.
    std::printf("answered beside 200 idle and 40 trickling connections in %lld ms\n",
                static_cast<long long>(took.count()));
    for (auto& slow : trickling) ASSERT_TRUE(slow->send("s"));
  }
}

TEST_F(AnyHandler, SilentAndTricklingConnectionsAreClosedAtTheirDeadlines) {
  start({.keepAliveSeconds = 1, .headSeconds = 2});
  rawConnection silent(server->port());
  EXPECT_TRUE(silent.closedWithin(std::chrono::seconds(10)));

  // A byte every 200 ms never lets a per-read timeout pass, but the head as a whole has its
  // deadline.
  rawConnection trickling(server->port());
  bool closed = false;
  std::string head = "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(200, 's');
  for (std::size_t i = 0; i < head.size() && !closed; ++i) {
    trickling.send(head.substr(i, 1));
    closed = trickling.closedWithin(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(closed);

  // A kept connection gets the same wait for its next request as a new one.
  rawConnection kept(server->port());
  ASSERT_TRUE(kept.send("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_EQ(answersIn(kept.receive(std::chrono::seconds(10), answers(1))).size(), 1u);
  EXPECT_TRUE(kept.closedWithin(std::chrono::seconds(10)));
}

// A body that trickles in never lets one read's wait pass, and a peer that asks for an answer
// and never reads it never lets one write's wait pass; each has a deadline as a whole, so neither
// keeps the server's only worker.
TEST_F(AnyHandler, ATricklingBodyAndAnAnswerNobodyReadsAreCutOffAtTheirDeadlines) {
  start({.readTimeoutSeconds = 60,
         .writeTimeoutSeconds = 240,
         .bodySeconds = 1,
         .answerSeconds = 1,
         .threads = 1},
        [](const serverRequest& request) {
          serverResponse response;
          response.setHeader("Content-Type", "text/plain; charset=utf-8");
          if (request.path == "/big") {
            response.body = std::string(64 << 20, 'b');
          } else {
            auto body = request.body(1 << 20);
            response.body = body ? "read " + std::to_string(body->size()) : "no body";
          }
          return response;
        });
  client->set_read_timeout(std::chrono::seconds(10));

  rawConnection trickling(server->port());
  ASSERT_TRUE(trickling.send("POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n"));
  bool closed = false;
  for (int i = 0; i < 100 && !closed; ++i) {
    trickling.send("t");
    closed = trickling.closedWithin(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(closed) << "a body of a byte every 100 ms held its worker for 10 s";
  auto after = client->Post("/x", std::string(10, 'x'), "text/plain");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "read 10");

  rawConnection neverReads(server->port());
  ASSERT_TRUE(neverReads.send("GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  auto beside = client->Get("/x");
  ASSERT_TRUE(beside) << "the only worker stayed in the write of an answer nobody reads";
  EXPECT_EQ(beside->body, "read 0");
}

TEST_F(AnyHandler, PipelinedRequestsAreAnsweredInOrder) {
  start({});
  rawConnection pipelined(server->port());
  ASSERT_TRUE(
      pipelined.send("GET /a?q=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                     "GET /b?q=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                     "POST /c?q=3 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n\r\nbody"
                     "GET /d?q=4 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  auto got = answersIn(pipelined.receive(std::chrono::seconds(10), answers(4)));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].body, "GET /a 1");
  EXPECT_EQ(got[1].body, "GET /b 2");
  EXPECT_EQ(got[2].body, "POST /c 3");
  EXPECT_EQ(got[3].body, "GET /d 4");
}

TEST_F(AnyHandler, RangesAreIgnoredAndHeadAnswersCarryTheGetHeaders) {
  start({});
  for (std::string range : {"bytes=0-2", "bytes=4-", "bytes=-1", "bytes=0-0,2-3", "bytes=x", "pages=1"}) {
    auto answer = client->Get("/ranged?q=abc", {{"Range", range}});
    ASSERT_TRUE(answer) << range;
    EXPECT_EQ(answer->status, 200) << range;
    EXPECT_EQ(answer->body, "GET /ranged abc") << range;
  }

  rawConnection raw(server->port());
  ASSERT_TRUE(raw.send("GET /h HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  auto get = answersIn(raw.receive(std::chrono::seconds(10), answers(1)));
  ASSERT_EQ(get.size(), 1u);
  raw.forget();
  ASSERT_TRUE(raw.send("HEAD /h HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  auto head = answersIn(raw.receive(std::chrono::seconds(10), answers(1, true)), true);
  ASSERT_EQ(head.size(), 1u);
  EXPECT_EQ(head[0].status, 200);
  EXPECT_EQ(head[0].count("Content-Type"), 1);
  EXPECT_EQ(head[0].value("Content-Type"), get[0].value("Content-Type"));
  EXPECT_EQ(head[0].value("Content-Length"), std::to_string(std::string("HEAD /h ").size()));
  EXPECT_EQ(head[0].value("Accept-Ranges"), get[0].value("Accept-Ranges"));
  // No body followed: the next answer on the connection starts right after the head.
  raw.forget();
  ASSERT_TRUE(raw.send("GET /next HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  auto next = answersIn(raw.receive(std::chrono::seconds(10), answers(1)));
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].body, "GET /next ");
}

// The page's files leave the launcher compressed once, by the build: the library must not
// compress an answer again, nor hide from the handler which codings the browser accepts.
TEST_F(AnyHandler, AnswersLeaveAsTheHandlerWroteThemWhateverTheClientAccepts) {
  const std::string padding(4000, 'a');  // compressible, and long enough for any library to try
  start({}, [&padding](const serverRequest& request) {
    serverResponse response;
    response.setHeader("Content-Type", request.path == "/x.json" ? "application/json; charset=utf-8"
                                                                 : "text/javascript; charset=utf-8");
    std::string accepted = request.header("Accept-Encoding");
    if (!accepted.empty()) response.setHeader("Content-Encoding", "x-ours");
    response.body = "accepted " + accepted + " " + padding;
    return response;
  });
  for (std::string path : {"/x.js", "/x.json"}) {
    for (std::string accepts : {"gzip, deflate, br", "br", "gzip", "*", ""}) {
      rawConnection raw(server->port());
      std::string field = accepts.empty() ? "" : "Accept-Encoding: " + accepts + "\r\n";
      ASSERT_TRUE(raw.send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + field + "\r\n"));
      auto got = answersIn(raw.receive(std::chrono::seconds(10), answers(1)));
      ASSERT_EQ(got.size(), 1u) << path << " " << accepts;
      EXPECT_EQ(got[0].body, "accepted " + accepts + " " + padding) << path << " " << accepts;
      EXPECT_EQ(got[0].count("Content-Encoding"), accepts.empty() ? 0 : 1) << path << " " << accepts;
      if (!accepts.empty()) {
        EXPECT_EQ(got[0].value("Content-Encoding"), "x-ours") << path << " " << accepts;
      }
    }
  }
}

TEST_F(AnyHandler, ACloseWaitsForRequestsUnderWayButNotForSilentConnections) {
  start({.readTimeoutSeconds = 30, .threads = 2});
  rawConnection silent(server->port());
  ASSERT_TRUE(client->Get("/x"));
  // A request whose body is still coming holds a worker.
  rawConnection sending(server->port());
  ASSERT_TRUE(sending.send("POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\nhalf"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  EXPECT_FALSE(server->close(std::chrono::milliseconds(200)));
  EXPECT_FALSE(client->Get("/x"));  // the listener is closed all the same
  EXPECT_TRUE(silent.closedWithin(std::chrono::seconds(10)));
  server.reset();  // and the server object may go

  // The rest of the body arrives: the request is answered and serving ends behind the scenes.
  ASSERT_TRUE(sending.send("-body!"));
  auto answer = answersIn(sending.receive(std::chrono::seconds(10), answers(1)));
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].body, "POST /x ");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (!endings.empty() || std::chrono::steady_clock::now() > deadline) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(endings, std::vector<bool>{true});
}

// Any program on the machine could read the page's token from the page, so only this user's
// programs get a connection at all: another user's is closed before its request is read.
TEST_F(AnyHandler, AnotherUsersConnectionIsClosedUnansweredWhileOursAreServed) {
  std::vector<std::string> seen;
  start({}, [&](const serverRequest& request) {
    {
      std::lock_guard lock(mutex);
      seen.push_back(request.queryValue("q"));
    }
    serverResponse response;
    response.body = "served " + request.queryValue("q");
    return response;
  });
  auto ours = client->Get("/x?q=ours");
  ASSERT_TRUE(ours);
  EXPECT_EQ(ours->body, "served ours");

  if (auto why = otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  auto theirs = exchangeAsOtherUser(server->port(),
                                    "GET /x?q=theirs HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Connection: close\r\n\r\n");
  ASSERT_TRUE(theirs) << theirs.error().text;
  EXPECT_TRUE(theirs->connected);
  EXPECT_TRUE(theirs->endedByServer);
  EXPECT_EQ(theirs->received, "");

  // The refusal ends only that connection: ours, new and kept, are still served.
  auto again = client->Get("/x?q=again");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, "served again");
  rawConnection raw(server->port());
  ASSERT_TRUE(raw.send("GET /x?q=raw HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  auto answer = answersIn(raw.receive(std::chrono::seconds(10), answers(1)));
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].body, "served raw");
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen, (std::vector<std::string>{"ours", "again", "raw"}));
}

}  // namespace
}  // namespace kestro
