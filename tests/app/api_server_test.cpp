/*
 * Exercises the launcher's local HTTP interface without a socket: a request object is built by
 * hand, passed to the handler, and the response inspected. The tests cover the guards a request
 * meets (Host, method, token, Origin), the static page with its compressed forms, the JSON routes
 * and their lock, and the decoding of action bodies. The fixture builds a new handler for each
 * test, so routes added in one do not reach another. Page rendering and secret comparison are
 * tested as plain functions at the end.
 */
#include "app/api_routes.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <thread>

#include "app/actions.h"
#include "base/carried_files.h"

namespace kestro {
namespace {

// The handler compares Origin with this and Host with the constant below, so the two have to name
// the same address and port.
constexpr const char* base = "http://127.0.0.1:51234";
constexpr const char* host = "127.0.0.1:51234";

class ApiServer : public ::testing::Test {
 protected:
  // A fatal failure here keeps GoogleTest from running the test body, so the tests may use the
  // handler without checking it.
  void SetUp() override {
    owner.http = std::make_unique<httpClient>();
    stop = std::make_shared<stopSignal>();
    auto made = makeLauncherAPI(owner, base, stop);
    ASSERT_TRUE(made) << made.error().text;
    handler = std::move(*made);
  }

  // Gives a request that passes the Host check. The token is left out unless asked for, and there
  // is no body reader until withBody adds one.
  serverRequest request(std::string method, std::string path, bool withToken = false) {
    serverRequest made;
    made.method = std::move(method);
    made.path = std::move(path);
    made.headers = {{"Host", host}};
    if (withToken) made.headers.emplace_back("X-Kestro-Token", handler->token());
    return made;
  }

  // Hands over at most one byte more than the limit, which lets the receiver tell a body that is
  // too long from one that just fits: with a limit of 8, a body of 10 bytes yields 9.
  static void withBody(serverRequest& made, std::string body) {
    made.readBody = [body = std::move(body)](std::uint64_t limit) -> result<std::string> {
      return body.substr(0, static_cast<std::size_t>(limit + 1));
    };
  }

  // Declared first and so destroyed last, after the handler that was made with it.
  launcher owner;
  std::shared_ptr<stopSignal> stop;
  std::unique_ptr<apiHandler> handler;
};

// Used for error replies as well as good ones, since the headers belong on both. The policy has no
// 'unsafe-inline', so scripts and styles written into the page itself would be blocked by the
// browser. An added outside source has to be entered here too.
void expectSecurityHeaders(const serverResponse& response) {
  EXPECT_EQ(response.header("Content-Security-Policy"),
            "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
            "img-src 'self' https://cdn.modrinth.com; "
            "base-uri 'none'; frame-ancestors 'none'; form-action 'none'");
  EXPECT_EQ(response.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(response.header("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(response.header("Cache-Control"), "no-store");
}

// 64 hex digits stand for 256 bits. Characters from this set also need no escaping in the page or
// in a header.
TEST_F(ApiServer, TokenIs64LowerCaseHexCharacters) {
  ASSERT_EQ(handler->token().size(), 64u);
  EXPECT_EQ(handler->token().find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(ApiServer, WrongHostIsRefusedWithoutSecurityHeaders) {
  // The comparison is exact: another name for the same machine, another port, no port, an empty
  // value and a trailing blank are all refused.
  for (std::string wrong : {"localhost:51234", "127.0.0.1:51235", "127.0.0.1", "", "127.0.0.1:51234 "}) {
    auto made = request("GET", "/health");
    made.headers = {{"Host", wrong}};
    auto response = handler->handle(made);
    EXPECT_EQ(response.status, 403) << wrong;
    EXPECT_EQ(response.body, "Invalid host\n");
    // header() gives an empty string for a header that is not there.
    EXPECT_EQ(response.header("Content-Security-Policy"), "");
  }
}

TEST_F(ApiServer, HealthAnswersWithTheVersionAndNoBody) {
  auto response = handler->handle(request("GET", "/health"));
  EXPECT_EQ(response.status, 204);
  // The version is written out here and in the page test below, so both places change with a new
  // release.
  EXPECT_EQ(response.header("X-Kestro-Launcher"), "0.8.7");
  EXPECT_EQ(response.body, "");
  expectSecurityHeaders(response);
}

TEST_F(ApiServer, PageCarriesTheTokenAndVersionAndStaticFilesTheirTypes) {
  auto page = handler->handle(request("GET", "/"));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("<meta name=\"kestro-token\" content=\"" + handler->token() + "\">"),
            std::string::npos);
  EXPECT_NE(page.body.find("0.8.7"), std::string::npos);
  // A brace pair left over would mean that a template value was not filled in.
  EXPECT_EQ(page.body.find("{{"), std::string::npos);
  expectSecurityHeaders(page);

  // Static files are requested without the token: the browser has to load them before any script
  // can send it.
  auto script = handler->handle(request("GET", "/app.js"));
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.header("Content-Type"), "text/javascript; charset=utf-8");
  auto style = handler->handle(request("GET", "/app.css"));
  EXPECT_EQ(style.header("Content-Type"), "text/css; charset=utf-8");
  for (const char* picture : {"/hero.webp", "/ulvo-icon.webp"}) {
    auto image = handler->handle(request("GET", picture));
    EXPECT_EQ(image.status, 200) << picture;
    EXPECT_EQ(image.header("Content-Type"), "image/webp") << picture;
    // A WebP file is a RIFF container with the WEBP form type.
    EXPECT_TRUE(image.body.starts_with("RIFF") && image.body.substr(8, 4) == "WEBP") << picture;
    expectSecurityHeaders(image);
  }

  // The page's modules are served from their folder below web/; the sources of the pictures
  // are not carried at all.
  auto pageModule = handler->handle(request("GET", "/modules/html.js"));
  EXPECT_EQ(pageModule.status, 200);
  EXPECT_EQ(pageModule.header("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_NE(pageModule.body.find("export function html"), std::string::npos);
  expectSecurityHeaders(pageModule);
  EXPECT_EQ(handler->handle(request("GET", "/art/hero.svg")).status, 404);

  // HEAD is answered as GET; the server leaves the body off the wire.
  auto head = handler->handle(request("HEAD", "/app.js"));
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, handler->handle(request("GET", "/app.js")).body);
}

// Unpacks a whole gzip stream. Failures come back as a sentence in parentheses, which cannot equal
// a page file, so the caller's comparison fails and shows the reason.
std::string gunzip(std::string_view compressed) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
  // format.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return "(inflateInit2 failed)";
  std::string out;
  // zlib's input pointer is not const by default, but inflate only reads through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  int outcome = Z_OK;
  // Goes on while inflate makes progress. A complete stream ends with Z_STREAM_END; one cut short
  // ends with an error code once no input is left, so the loop cannot hang.
  while (outcome == Z_OK) {
    char chunk[16 << 10];
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    outcome = inflate(&stream, Z_NO_FLUSH);
    // avail_out is the space left over, so only the filled part is appended. An output of 40 KiB
    // arrives as 16, 16 and 8.
    out.append(chunk, sizeof chunk - stream.avail_out);
  }
  inflateEnd(&stream);
  return outcome == Z_STREAM_END ? out : "(not a whole gzip stream)";
}

TEST_F(ApiServer, TheTextFilesOfThePageGoInTheCodingTheBrowserAcceptsAndThePicturesAsTheyAre) {
  // The compressed forms are made when the launcher is built. Without them there is nothing to
  // choose between, so the test is skipped and not failed.
  if (!carriedFile("encoded/gzip/web/app.js") || !carriedFile("encoded/br/web/app.js"))
    GTEST_SKIP() << "this build had no brotli or gzip tool to compress the page with";
  for (const char* name : {"app.js", "app.css", "modules/html.js", "modules/pages/home.js"}) {
    std::string path = std::string("/") + name;
    const std::string plain(*carriedFile(std::string("web/") + name));
    struct row {
      std::string accepted;
      std::string coding;
    };
    // Brotli wins over gzip when both are accepted, and zstd is not chosen although the first row
    // offers it. A quality of 0 forbids a coding, so "br;q=0, gzip;q=0.5" leaves gzip. An empty
    // first field means that the header is not sent at all.
    for (const auto& [accepted, coding] : std::vector<row>{{"gzip, deflate, br, zstd", "br"},
                                                           {"gzip, deflate", "gzip"},
                                                           {"br;q=0, gzip;q=0.5", "gzip"},
                                                           {"", ""},
                                                           {"identity", ""}}) {
      auto made = request("GET", path);
      if (!accepted.empty()) made.headers.emplace_back("Accept-Encoding", accepted);
      auto response = handler->handle(made);
      EXPECT_EQ(response.status, 200) << path << " " << accepted;
      EXPECT_EQ(response.header("Content-Encoding"), coding) << path << " " << accepted;
      // Expected on the plain answers too, because the same address can give different bytes
      // depending on that request header, and a cache has to know it.
      EXPECT_EQ(response.header("Vary"), "Accept-Encoding") << path << " " << accepted;
      expectSecurityHeaders(response);
      if (coding == "gzip") {
        EXPECT_EQ(gunzip(response.body), plain) << path;
      } else if (coding == "br") {
        // Brotli is not unpacked here; the smaller size only shows that a compressed form was
        // sent.
        EXPECT_LT(response.body.size(), plain.size()) << path;
      } else {
        EXPECT_EQ(response.body, plain) << path;
      }
      // HEAD answers as GET does, in the same coding.
      made.method = "HEAD";
      auto head = handler->handle(made);
      EXPECT_EQ(head.header("Content-Encoding"), coding) << path << " " << accepted;
      EXPECT_EQ(head.body.size(), response.body.size()) << path << " " << accepted;
    }
  }
  // Pictures are compressed in their own format already; they have one form.
  auto picture = request("GET", "/hero.webp");
  picture.headers.emplace_back("Accept-Encoding", "gzip, deflate, br");
  auto image = handler->handle(picture);
  EXPECT_EQ(image.header("Content-Encoding"), "");
  EXPECT_EQ(image.header("Vary"), "");
  // Compared with the carried file byte for byte, although the request accepts both codings.
  EXPECT_EQ(image.body, *carriedFile("web/hero.webp"));
  // The compressed forms are not files of the page.
  EXPECT_EQ(handler->handle(request("GET", "/encoded/br/web/app.js")).status, 404);
}

TEST_F(ApiServer, UnknownPathsAnd404AndOtherMethods405WithAllow) {
  auto missing = handler->handle(request("GET", "/api/nothing"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "404 page not found\n");
  expectSecurityHeaders(missing);
  // Only the root itself is the page.
  EXPECT_EQ(handler->handle(request("GET", "/index.html")).status, 404);

  // The token is missing here, yet the answer is 405 and not 403: the method is judged before the
  // token. The Allow header tells the caller what the path does take.
  auto put = handler->handle(request("PUT", "/api/action"));
  EXPECT_EQ(put.status, 405);
  EXPECT_EQ(put.body, "Method Not Allowed\n");
  EXPECT_EQ(put.header("Allow"), "POST");
  expectSecurityHeaders(put);

  auto post = handler->handle(request("POST", "/health"));
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.header("Allow"), "GET, HEAD");
}

// Adds a harmless route of its own, so that the result depends on the guards alone.
TEST_F(ApiServer, JsonRoutesNeedTheTokenAndOurOwnOriginIfAny) {
  handler->addJSONRoute("GET", "/api/probe", [](const serverRequest&) -> result<jsonValue> {
    return jsonValue{{"ok", true}};
  });
  struct guardCase {
    std::vector<std::pair<std::string, std::string>> extra;
    bool withToken;
    int status;
  };
  // The token is needed in any case, while Origin is checked only if present. "null" is refused,
  // and so is localhost with the right port, because the text has to equal our own base address.
  const std::vector<guardCase> cases{
      {{}, false, 403},
      {{{"X-Kestro-Token", "0"}}, false, 403},
      {{}, true, 200},
      {{{"Origin", "null"}}, true, 403},
      {{{"Origin", "http://localhost:51234"}}, true, 403},
      {{{"Origin", base}}, true, 200},
  };
  for (const auto& testCase : cases) {
    auto made = request("GET", "/api/probe", testCase.withToken);
    for (const auto& header : testCase.extra) made.headers.push_back(header);
    auto response = handler->handle(made);
    EXPECT_EQ(response.status, testCase.status);
    if (testCase.status == 403)
      EXPECT_EQ(response.body, "Forbidden\n");
    else
      EXPECT_EQ(response.body, "{\"ok\":true}\n");
  }
}

// An error returned by a route becomes a 400 whose body carries its text, so route functions do
// not build error replies themselves.
TEST_F(ApiServer, RouteErrorsAre400WithTheTextAndRepliesAreHtmlSafe) {
  handler->addJSONRoute("GET", "/api/fails", [](const serverRequest&) -> result<jsonValue> {
    return fail("프로필을 찾지 못했습니다.");
  });
  handler->addJSONRoute("GET", "/api/markup", [](const serverRequest& made) -> result<jsonValue> {
    return jsonValue{{"q", made.queryValue("q")}, {"missing", made.queryValue("none")}};
  });
  auto failed = handler->handle(request("GET", "/api/fails", true));
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(failed.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(failed.body, "{\"error\":\"프로필을 찾지 못했습니다.\"}\n");

  auto made = request("GET", "/api/markup", true);
  made.query = {{"q", "<script>&"}, {"q", "second"}};
  EXPECT_EQ(handler->handle(made).body, "{\"q\":\"\\u003cscript\\u003e\\u0026\",\"missing\":\"\"}\n");
}

TEST_F(ApiServer, JsonRoutesHoldTheRequestLockUnlessTheySayOtherwise) {
  bool lockedInside = false;
  handler->addJSONRoute("GET", "/api/locked", [&](const serverRequest&) -> result<jsonValue> {
    lockedInside = !owner.mu.try_lock();
    if (!lockedInside) owner.mu.unlock();
    return nullptr;
  });
  // The final argument, false, opts this route out of the request lock. A route registered that
  // way has to protect whatever it shares itself.
  handler->addJSONRoute(
      "GET", "/api/free",
      [&](const serverRequest&) -> result<jsonValue> {
        lockedInside = !owner.mu.try_lock();
        if (!lockedInside) owner.mu.unlock();
        return nullptr;
      },
      false);
  auto response = handler->handle(request("GET", "/api/locked", true));
  EXPECT_EQ(response.body, "null\n");
  EXPECT_TRUE(lockedInside);
  handler->handle(request("GET", "/api/free", true));
  // The flag was left true by the first route, so finding it false also proves that the second one
  // ran.
  EXPECT_FALSE(lockedInside);
}

TEST_F(ApiServer, ActionBodiesMustBeExactlyAnActionObject) {
  const std::string refused = "{\"error\":\"요청 형식이 올바르지 않습니다.\"}\n";
  // In order: nothing, a cut object, an unknown field, a wrong type, an array, a fraction where a
  // whole number belongs, and an object that is well formed but too long. The replies are
  // identical, so the page cannot tell these apart.
  for (std::string body : {std::string(""), std::string("{"), std::string("{\"action\":\"play\",\"x\":1}"),
                           std::string("{\"action\":5}"), std::string("[]"), std::string("{\"ram\":1.5}"),
                           "{\"action\":\"quit\",\"name\":\"" + std::string(9000, 'a') + "\"}"}) {
    auto made = request("POST", "/api/action", true);
    withBody(made, body);
    auto response = handler->handle(made);
    EXPECT_EQ(response.status, 400) << body.substr(0, 40);
    EXPECT_EQ(response.body, refused) << body.substr(0, 40);
  }
  // Decoding is lenient in two ways that have to stay: field names match whatever their case, and
  // text after the first complete object is ignored.
  auto decoded =
      decodeAction("{\"Action\":\"mod-toggle\",\"ID\":\"fabric\",\"enabled\":true,\"ram\":4096} junk");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->Action, "mod-toggle");
  EXPECT_EQ(decoded->ID, "fabric");
  EXPECT_TRUE(decoded->Enabled);
  EXPECT_EQ(decoded->RAM, 4096);
}

TEST_F(ApiServer, QuitAnswersEveryTimeAndClosesTheStopSignalOnceAfterADelay) {
  // A second quit may arrive before the delay is over. It has to get the same answer and must not
  // upset the closing already under way.
  for (int i = 0; i < 2; ++i) {
    auto made = request("POST", "/api/action", true);
    withBody(made, "{\"action\":\"quit\"}");
    auto response = handler->handle(made);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "{\"message\":\"Ulvo 클라이언트를 종료했어요.\"}\n");
  }
  EXPECT_FALSE(stop->closed());  // the reply must reach the page before the server closes
  // Blocks until the delayed close happens, so the check after it does not depend on how long the
  // delay is.
  EXPECT_EQ(stop->wait(), std::nullopt);
  EXPECT_TRUE(stop->closed());
}

TEST(PageTemplate, ValuesAreEscapedForTheirPlaceAndUnsafePlacesAreRefused) {
  // The arguments after the template are the token and the version. Quotes are escaped as well as
  // angle brackets, because a value inside an attribute could otherwise end it early. Blanks
  // inside the braces are allowed.
  auto text = renderPage("<p title=\"{{.Token}}\">{{ .Version }}</p>", "\"><script>", "<b>&'");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "<p title=\"&#34;&gt;&lt;script&gt;\">&lt;b&gt;&amp;&#39;</p>");
  // Without quotes around the attribute, a blank in the value would start a new attribute, so
  // rendering is refused instead of escaping. An unknown name and an unclosed brace pair are
  // refused as well.
  EXPECT_FALSE(renderPage("<p title={{.Token}}>", "x", "y"));
  EXPECT_FALSE(renderPage("{{.Other}}", "x", "y"));
  EXPECT_FALSE(renderPage("{{.Token", "x", "y"));
}

// Only the results are checked here, not the timing. A common beginning must not count as equal,
// and an empty secret must not match a non-empty one.
TEST(ConstantTimeEquals, ComparesWholeSecrets) {
  EXPECT_TRUE(constantTimeEquals("abc", "abc"));
  EXPECT_FALSE(constantTimeEquals("abc", "abd"));
  EXPECT_FALSE(constantTimeEquals("abc", "ab"));
  EXPECT_FALSE(constantTimeEquals("", "a"));
}

}  // namespace
}  // namespace kestro
