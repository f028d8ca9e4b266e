#include "net/server_messages.h"

#include "base/text.h"

namespace kestro {

namespace {

// Header names are matched in any letter case, query parameters exactly.
enum class nameMatch { anyCase, exact };

std::string firstValue(const headerList& list, std::string_view name, nameMatch match) {
  for (const auto& [key, value] : list)
    if (match == nameMatch::anyCase ? equalsIgnoringCase(key, name) : key == name) return value;
  return "";
}

}  // namespace

std::string serverRequest::header(std::string_view name) const {
  return firstValue(headers, name, nameMatch::anyCase);
}
std::string serverRequest::queryValue(std::string_view name) const {
  return firstValue(query, name, nameMatch::exact);
}
result<std::string> serverRequest::body(std::uint64_t limit) const {
  if (!readBody) return std::string();
  return readBody(limit);
}

void serverResponse::setHeader(std::string name, std::string value) {
  for (auto& [key, existing] : headers) {
    if (equalsIgnoringCase(key, name)) {
      existing = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

std::string serverResponse::header(std::string_view name) const {
  return firstValue(headers, name, nameMatch::anyCase);
}

serverResponse plainTextResponse(int status, std::string_view text) {
  serverResponse response;
  response.status = status;
  response.body = std::string(text) + "\n";
  response.setHeader("Content-Type", "text/plain; charset=utf-8");
  response.setHeader("X-Content-Type-Options", "nosniff");
  return response;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  return difference == 0;
}

}  // namespace kestro
