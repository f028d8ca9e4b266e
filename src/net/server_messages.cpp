/*
 * Gives request handlers lookups on headers and query parameters, ready-made text answers, a
 * choice of content coding and a comparison of secrets. The lookups share one linear search in
 * which the first match wins, and an absent name reads the same as an empty value. The choice of
 * coding first gathers the request's Accept-Encoding fields into a map of weights, then measures
 * the offered codings against it.
 */
#include "net/server_messages.h"

#include <map>
#include <optional>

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

// A weight "q=0.5" in thousandths (0 to 1000); nullopt when it is not a valid one.
std::optional<int> codingWeight(std::string_view text) {
  // Weights are whole numbers so that they compare exactly: "0.25" gives 2 * 100 + 5 * 10 = 250,
  // and "1" gives 1000. Five characters at most means three decimals at most, so scale is still at
  // least 1 for the last digit.
  if (text.empty() || (text[0] != '0' && text[0] != '1')) return std::nullopt;
  int whole = text[0] - '0';
  int thousandths = 0;
  if (text.size() > 1) {
    if (text[1] != '.' || text.size() > 5) return std::nullopt;
    int scale = 100;
    for (char digit : text.substr(2)) {
      if (digit < '0' || digit > '9') return std::nullopt;
      thousandths += (digit - '0') * scale;
      scale /= 10;
    }
  }
  // "1.000" is valid, but "1.001" would exceed the top weight of 1000.
  if (whole == 1 && thousandths != 0) return std::nullopt;
  return whole * 1000 + thousandths;
}

// Every coding the Accept-Encoding fields name, in lower case, with its weight.
std::map<std::string, int> acceptedCodings(const headerList& headers) {
  std::map<std::string, int> weights;
  for (const auto& [name, value] : headers) {
    if (!equalsIgnoringCase(name, "Accept-Encoding")) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      auto comma = rest.find(',');
      std::string_view element = rest.substr(0, comma);
      // Without a comma, rest must become empty here, because npos + 1 wraps to 0 and the loop
      // would read the same element for ever.
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      auto semicolon = element.find(';');
      std::string coding = lowerASCII(trimSpace(element.substr(0, semicolon)));
      if (coding.empty()) continue;
      int weight = 1000;
      if (semicolon != std::string_view::npos) {
        std::string parameter = trimSpace(element.substr(semicolon + 1));
        if (parameter.size() < 2 || lowerASCII(parameter[0]) != 'q' || parameter[1] != '=') continue;
        auto parsed = codingWeight(trimSpace(std::string_view(parameter).substr(2)));
        if (!parsed) continue;  // a weight we cannot read accepts nothing
        weight = *parsed;
      }
      // A coding named twice keeps its last weight, also across several fields.
      weights[coding] = weight;
    }
  }
  return weights;
}

}  // namespace

std::string preferredContentCoding(const serverRequest& request, std::span<const std::string> offered) {
  std::map<std::string, int> weights = acceptedCodings(request.headers);
  auto any = weights.find("*");
  std::string best;
  int bestWeight = 0;
  for (const std::string& coding : offered) {
    auto named = weights.find(lowerASCII(coding));
    // A coding's own entry beats "*" even when it is 0. For "gzip;q=0.5, *" with br and gzip
    // offered, br takes 1000 from "*" and wins over gzip's 500.
    int weight = named != weights.end() ? named->second : any != weights.end() ? any->second : 0;
    // The strict comparison keeps the earlier offer on a tie, and starting from 0 means a refused
    // coding is never picked.
    if (weight > bestWeight) {
      best = coding;
      bestWeight = weight;
    }
  }
  return best;
}

std::string serverRequest::header(std::string_view name) const {
  return firstValue(headers, name, nameMatch::anyCase);
}
std::string serverRequest::queryValue(std::string_view name) const {
  return firstValue(query, name, nameMatch::exact);
}
result<std::string> serverRequest::body(std::uint64_t limit) const {
  // Calling an empty std::function would throw, so a request without a body is answered here.
  if (!readBody) return std::string();
  return readBody(limit);
}

// Replaces the first field of that name and keeps its place and spelling; a new field is appended
// only when there is none.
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
  // Differences are gathered over the full length instead of stopping at the first, so the time
  // taken does not tell how many leading bytes match.
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  return difference == 0;
}

}  // namespace kestro
