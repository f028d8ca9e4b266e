// The requests and answers of our loopback servers as small structs of our own, so that request
// handlers are written and tested without the HTTP library or a socket.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace kestro {

using headerList = std::vector<std::pair<std::string, std::string>>;

struct serverRequest {
  std::string method;
  std::string path;
  headerList query;    // decoded query parameters in their order
  headerList headers;  // as received
  // Reads the request body, at most limit + 1 bytes, so a caller can tell "exactly the limit"
  // from "too large". Not set when the request has no body to read.
  std::function<result<std::string>(std::uint64_t limit)> readBody;

  // The first value of a header (any letter case), "" when absent.
  std::string header(std::string_view name) const;
  // The first value of a query parameter, "" when absent.
  std::string queryValue(std::string_view name) const;
  // Reads the body with readBody, or gives "" when there is none.
  result<std::string> body(std::uint64_t limit) const;
};

struct serverResponse {
  int status = 200;
  headerList headers;
  std::string body;

  void setHeader(std::string name, std::string value);
  std::string header(std::string_view name) const;
};

using requestHandler = std::function<serverResponse(const serverRequest&)>;

// Plain-text error answers: the text and a line feed, marked as text that must not be sniffed.
serverResponse plainTextResponse(int status, std::string_view text);

// Of the content codings offered ("br", "gzip"), in the server's order of preference, the one
// the request's Accept-Encoding fields rate highest; "" (the bytes as they are) when it accepts
// none of them. A rating of 0 refuses a coding, and "*" rates every coding it does not name.
std::string preferredContentCoding(const serverRequest& request, std::span<const std::string> offered);

// Compares two secrets in time that depends only on their lengths.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace kestro
