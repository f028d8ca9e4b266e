// The handler behind a real socket: what only the HTTP library's side can get wrong (reading
// bodies up to a limit, refusing without reading, stopping cleanly).
#include "loopback_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "api_server.h"

namespace kestro {
namespace {

class LoopbackServer : public ::testing::Test {
 protected:
  // The order matters: the handler needs the base URL, which is known only once listen has bound a
  // port, and the route is added before serve starts answering requests.
  void SetUp() override {
    owner.http = std::make_unique<httpClient>();
    stop = std::make_shared<stopSignal>();
    // Port 0 lets the system pick a free port, so test runs side by side do not collide.
    auto listening = loopbackServer::listen(0);
    ASSERT_TRUE(listening) << listening.error().text;
    server = std::move(*listening);
    auto made = apiHandler::make(owner, server->baseURL(), stop);
    ASSERT_TRUE(made);
    handler = std::move(*made);
    // A route shaped like the JAR upload: refuses before reading when asked to, otherwise reads
    // at most the limit.
    handler->addJSONRoute("POST", "/api/upload", [this](const serverRequest& request) -> result<jsonValue> {
      if (request.queryValue("refuse") == "1") return fail("refused before reading");
      auto body = request.body(limit);
      // A body over the limit may show up as a failed read or as more than limit bytes; both get
      // the same answer.
      if (!body || body->size() > limit) return fail("too large");
      return jsonValue{{"size", body->size()}};
    });
    server->serve(*handler, stop);
    client = std::make_unique<httplib::Client>(server->baseURL());
  }

  // Runs even when SetUp stopped early, hence the check. Members are destroyed from the bottom up,
  // handler before server, so the server is closed here while the handler it was given still
  // exists.
  void TearDown() override {
    if (server) server->close();
  }

  // The token comes from the handler, so this works only after SetUp has made one.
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
  // Port 0 was asked for, so the base URL must carry the number the system chose instead.
  EXPECT_NE(server->baseURL(), "http://127.0.0.1:0");
  // Sent without the token header, which this route does not ask for.
  auto health = client->Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 204);
  EXPECT_EQ(health->get_header_value("X-Kestro-Launcher"), "0.8.7");
}

TEST_F(LoopbackServer, BodiesAreReadUpToTheLimitExactly) {
  // 1048576 bytes pass and 1048577 are refused. The route's failure text comes back as status 400
  // in a JSON object that ends with a newline.
  auto exact = client->Post("/api/upload", tokenHeaders(), std::string(limit, 'x'), "application/java-archive");
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->status, 200);
  EXPECT_EQ(exact->body, "{\"size\":" + std::to_string(limit) + "}\n");

  auto over = client->Post("/api/upload", tokenHeaders(), std::string(limit + 1, 'x'), "application/java-archive");
  ASSERT_TRUE(over);
  EXPECT_EQ(over->status, 400);
  EXPECT_EQ(over->body, "{\"error\":\"too large\"}\n");
}

TEST_F(LoopbackServer, ARouteCanRefuseWithoutReadingTheBodyAndTheConnectionStaysUsable) {
  // At 4 MiB this body is also over the limit, so a route that read it first would answer "too
  // large" instead.
  auto refused = client->Post("/api/upload?refuse=1", tokenHeaders(), std::string(4 << 20, 'x'), "text/plain");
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
  // TearDown closes the server again, so close has to accept a second call.
  server->close();
  EXPECT_FALSE(client->Get("/health"));
}

TEST(LoopbackListen, ATakenOrImpossiblePortFails) {
  auto first = loopbackServer::listen(0);
  ASSERT_TRUE(first);
  auto port = std::stol((*first)->baseURL().substr(17));
  EXPECT_FALSE(loopbackServer::listen(port));
  // Ports end at 65535. Cut to 16 bits, 70000 would turn into 4464 and might well succeed.
  EXPECT_FALSE(loopbackServer::listen(70000));
  EXPECT_FALSE(loopbackServer::listen(-1));
}

}  // namespace
}  // namespace kestro
