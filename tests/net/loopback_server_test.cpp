// The handler behind a real socket: what only the HTTP library's side can get wrong (reading
// bodies up to a limit, refusing without reading, stopping cleanly).
#include "net/loopback_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "app/api_routes.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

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

class AnyHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    auto listening = loopbackServer::listen(0);
    ASSERT_TRUE(listening);
    server = std::move(*listening);
    serverLimits limits;
    limits.maxHeaderBytes = 2048;
    limits.requestsPerConnection = 1;
    limits.keepAliveSeconds = 5;
    limits.threads = 2;
    server->serve(
        [](const serverRequest& request) {
          serverResponse response;
          response.body = request.method + " " + request.path + " " + request.queryValue("q");
          return response;
        },
        limits,
        [this](status outcome) {
          std::lock_guard lock(mutex);
          endings.push_back(static_cast<bool>(outcome));
        });
    client = std::make_unique<httplib::Client>(server->baseURL());
  }

  std::unique_ptr<loopbackServer> server;
  std::unique_ptr<httplib::Client> client;
  std::mutex mutex;
  std::vector<bool> endings;
};

TEST_F(AnyHandler, ServesTheHandlerWithinTheHeaderBudget) {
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

TEST_F(AnyHandler, ACloseWithAGracePeriodLeavesASilentConnectionBehind) {
  // A client that connects and never sends holds a worker until the server's own limit.
  auto silent = ::socket(AF_INET, SOCK_STREAM, 0);
#ifdef _WIN32
  ASSERT_NE(silent, INVALID_SOCKET);
#else
  ASSERT_GE(silent, 0);
#endif
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(server->port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Connections are accepted in order, so once a later one is answered the silent one is taken.
  ASSERT_TRUE(client->Get("/x"));

  EXPECT_FALSE(server->close(std::chrono::milliseconds(200)));
  EXPECT_FALSE(client->Get("/x"));  // the listener is closed all the same
  server.reset();                   // and the server object may go

#ifdef _WIN32
  ::closesocket(silent);  // the connection ends; serving ends behind the scenes and says so
#else
  ::close(silent);  // the connection ends; serving ends behind the scenes and says so
#endif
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

}  // namespace
}  // namespace kestro
