#include "app/api_server.h"

#include <algorithm>
#include <cctype>

#include "app/launcher.h"
#include "base/carried_files.h"
#include "base/digest.h"
#include "base/files.h"
#include "base/text.h"

namespace kestro {

namespace {

const std::vector<std::pair<std::string, std::string>>& securityHeaders() {
  static const std::vector<std::pair<std::string, std::string>> headers{
      {"Content-Security-Policy",
       // Images come from the page itself and, for the mods list's project icons, from Modrinth's
       // CDN alone.
       "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
       "img-src 'self' https://cdn.modrinth.com; "
       "base-uri 'none'; frame-ancestors 'none'; form-action 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  };
  return headers;
}

std::string mediaType(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  auto extension = name.substr(dot);
  if (extension == ".css") return "text/css; charset=utf-8";
  if (extension == ".js") return "text/javascript; charset=utf-8";
  if (extension == ".webp") return "image/webp";
  if (extension == ".html") return "text/html; charset=utf-8";
  if (extension == ".json") return "application/json";
  if (extension == ".svg") return "image/svg+xml";
  return "";
}

// The codings the build compressed the page's text files in, best first: the build carries
// "encoded/<coding>/web/app.js" beside "web/app.js".
const std::vector<std::string>& carriedCodings() {
  static const std::vector<std::string> codings{"br", "gzip"};
  return codings;
}

// A file of the page in the coding the browser accepts best among those the build made of it,
// so that no answer is compressed while the page loads.
serverResponse staticFile(const serverRequest& request, const std::string& carried, const std::string& name) {
  std::vector<std::string> offered;
  for (const std::string& coding : carriedCodings())
    if (carriedFile("encoded/" + coding + "/" + carried)) offered.push_back(coding);
  std::string coding = offered.empty() ? "" : preferredContentCoding(request, offered);
  auto bytes = carriedFile(coding.empty() ? carried : "encoded/" + coding + "/" + carried);
  if (!bytes) return plainTextResponse(404, "404 page not found");
  serverResponse response;
  response.setHeader("Content-Type", mediaType(name));
  // The answer differs with Accept-Encoding wherever the build made another coding of it.
  if (!offered.empty()) response.setHeader("Vary", "Accept-Encoding");
  if (!coding.empty()) response.setHeader("Content-Encoding", coding);
  response.body = std::string(*bytes);
  return response;
}

std::string escapeHTML(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      case '\0': out += "\xEF\xBF\xBD"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

result<std::string> renderPage(std::string_view templateText, std::string_view token,
                               std::string_view version) {
  std::string out;
  std::size_t at = 0;
  // Where the scan stands in the markup, so a value is only ever placed where escaping makes it
  // inert: in text, or inside a quoted attribute value.
  bool insideTag = false;
  char quote = 0;
  auto track = [&](std::string_view literal) {
    for (char c : literal) {
      if (quote) {
        if (c == quote) quote = 0;
      } else if (insideTag) {
        if (c == '"' || c == '\'')
          quote = c;
        else if (c == '>')
          insideTag = false;
      } else if (c == '<') {
        insideTag = true;
      }
    }
  };
  while (true) {
    auto open = templateText.find("{{", at);
    auto literal =
        templateText.substr(at, open == std::string_view::npos ? std::string_view::npos : open - at);
    track(literal);
    out += literal;
    if (open == std::string_view::npos) break;
    auto close = templateText.find("}}", open);
    if (close == std::string_view::npos) return fail("template: index.html: unclosed action");
    auto action = templateText.substr(open + 2, close - open - 2);
    while (!action.empty() && action.front() == ' ') action.remove_prefix(1);
    while (!action.empty() && action.back() == ' ') action.remove_suffix(1);
    std::string_view value;
    if (action == ".Token")
      value = token;
    else if (action == ".Version")
      value = version;
    else
      return fail("template: index.html: can't evaluate \"" + std::string(action) + "\"");
    if (insideTag && !quote)
      return fail("template: index.html: " + std::string(action) + " stands in an unquoted attribute");
    out += escapeHTML(value);
    at = close + 2;
  }
  return out;
}

struct apiHandler::pageTemplate {
  std::string rendered;  // the template executed once: its two values never change
};

apiHandler::apiHandler(launcher& owner, std::string baseURL)
    : owner_(owner), baseURL_(std::move(baseURL)), expectedHost_(baseURL_.substr(baseURL_.find("//") + 2)) {}

apiHandler::~apiHandler() = default;

result<std::unique_ptr<apiHandler>> apiHandler::make(launcher& owner, std::string baseURL) {
  std::unique_ptr<apiHandler> handler(new apiHandler(owner, std::move(baseURL)));

  auto random = randomBytes(32);
  if (!random) return fail(random.error());
  handler->token_ = hexEncode(*random);

  auto templateText = carriedFile("web/index.html");
  if (!templateText) return fail("open web/index.html: file does not exist");
  auto rendered = renderPage(*templateText, handler->token_, programVersion);
  if (!rendered) return fail(rendered.error());
  handler->template_ = std::make_unique<pageTemplate>(pageTemplate{std::move(*rendered)});
  if (carriedFilesUnder("web/").empty()) return fail("open web: file does not exist");

  handler->addRoute("GET", "/", [raw = handler.get()](const serverRequest&) { return raw->page(); });
  // Every carried file of the page is served at its path below web/; index.html is the template
  // behind "/" and is not served as it stands.
  for (const std::string& carried : carriedFilesUnder("web/")) {
    std::string name = carried.substr(std::string_view("web/").size());
    if (name == "index.html") continue;
    handler->addRoute("GET", "/" + name, [carried, name](const serverRequest& request) {
      return staticFile(request, carried, name);
    });
  }
  handler->addRoute("GET", "/health", [](const serverRequest&) {
    serverResponse response;
    response.status = 204;
    response.setHeader("X-Kestro-Launcher", std::string(programVersion));
    return response;
  });

  return handler;
}

void apiHandler::addRoute(std::string method, std::string path,
                          std::function<serverResponse(const serverRequest&)> serve) {
  routes_.push_back(route{std::move(method), std::move(path), std::move(serve)});
}

void apiHandler::addJSONRoute(std::string method, std::string path, jsonRoute function, bool takesLock) {
  addRoute(std::move(method), std::move(path),
           [this, function = std::move(function), takesLock](const serverRequest& request) {
             return jsonReply(request, function, takesLock);
           });
}

void apiHandler::addFileRoute(std::string path, fileRoute function) {
  addRoute("GET", std::move(path), [this, function = std::move(function)](const serverRequest& request) {
    if (!trusted(request)) return plainTextResponse(403, "Forbidden");
    result<servedFile> file = [&]() -> result<servedFile> {
      try {
        return function(request);
      } catch (const std::exception& problem) {
        return fail(problem.what());
      }
    }();
    serverResponse response;
    response.setHeader("Cache-Control", "no-store");
    if (!file) {
      response.status = file.error().is(errorKind::notFound) ? 404 : 400;
      response.setHeader("Content-Type", "application/json; charset=utf-8");
      response.body = encodeReply(jsonValue{{"error", file.error().text}});
      return response;
    }
    response.setHeader("Content-Type", file->contentType);
    response.body = std::move(file->body);
    return response;
  });
}

bool apiHandler::trusted(const serverRequest& request) const {
  if (!constantTimeEquals(request.header("X-Kestro-Token"), token_)) return false;
  auto origin = request.header("Origin");
  return origin.empty() || origin == baseURL_;
}

serverResponse apiHandler::page() const {
  serverResponse response;
  response.setHeader("Content-Type", "text/html; charset=utf-8");
  response.body = template_->rendered;
  return response;
}

serverResponse apiHandler::jsonReply(const serverRequest& request, const jsonRoute& function,
                                     bool takesLock) {
  if (!trusted(request)) return plainTextResponse(403, "Forbidden");

  std::unique_lock<std::mutex> lock(owner_.mu, std::defer_lock);
  if (takesLock) lock.lock();
  result<jsonValue> value = [&]() -> result<jsonValue> {
    try {
      return function(request);
    } catch (const std::exception& problem) {
      // A route must not take the server down; its failure is reported like any other.
      return fail(problem.what());
    }
  }();
  serverResponse response;
  response.setHeader("Content-Type", "application/json; charset=utf-8");
  response.setHeader("Cache-Control", "no-store");
  if (!value) {
    response.status = 400;
    response.body = encodeReply(jsonValue{{"error", value.error().text}});
  } else {
    response.body = encodeReply(*value);
  }
  return response;
}

serverResponse apiHandler::handle(const serverRequest& request) {
  // Only a page loaded from our own address may talk to us; a DNS-rebound name reaching the
  // same socket carries another Host and gets nothing, not even the security headers.
  if (request.header("Host") != expectedHost_) return plainTextResponse(403, "Invalid host");

  bool head = request.method == "HEAD";
  std::string method = head ? "GET" : request.method;
  serverResponse response;
  bool pathKnown = false;
  std::vector<std::string> allowed;
  const route* match = nullptr;
  for (const auto& candidate : routes_) {
    if (candidate.path != request.path) continue;
    pathKnown = true;
    if (candidate.method == method) match = &candidate;
    if (std::find(allowed.begin(), allowed.end(), candidate.method) == allowed.end())
      allowed.push_back(candidate.method);
    if (candidate.method == "GET" && std::find(allowed.begin(), allowed.end(), "HEAD") == allowed.end())
      allowed.push_back("HEAD");
  }
  if (match) {
    response = match->serve(request);
  } else if (pathKnown) {
    std::sort(allowed.begin(), allowed.end());
    std::string allow;
    for (const auto& name : allowed) allow += (allow.empty() ? "" : ", ") + name;
    response = plainTextResponse(405, "Method Not Allowed");
    response.setHeader("Allow", allow);
  } else {
    response = plainTextResponse(404, "404 page not found");
  }
  // The security headers go on every answer that passed the Host check; a route's own
  // Cache-Control would be the same "no-store".
  for (const auto& [name, value] : securityHeaders()) response.setHeader(name, value);
  // A HEAD answer is the GET answer: the server sends its headers and length, not its body.
  return response;
}

void serveAPI(loopbackServer& server, apiHandler& handler, const std::shared_ptr<stopSignal>& stop) {
  // Limits of a local server that only our page talks to: a connection waits a few seconds for
  // its next request and its head must arrive whole within the head deadline, so no other
  // local process can hold the page's answers up; a body read waits a few seconds at most.
  serverLimits limits;
  server.serve([&handler](const serverRequest& request) { return handler.handle(request); }, limits,
               [stop](status ended) {
                 if (!ended && !stop->closed()) stop->reportServeError(ended.error());
               });
}

}  // namespace kestro
