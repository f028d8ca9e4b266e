/*
 * Prepares a request's raw bytes for parsing. Leading line ends must go first, since "\r\n\r\n" at
 * the front would pass for a complete head; the head length then bounds the removal of Range
 * fields.
 */
#include "net/request_head.h"

#include "base/text.h"

namespace kestro {

void skipEmptyLines(std::string& bytes) {
  std::size_t start = 0;
  for (;;) {
    if (bytes.compare(start, 2, "\r\n") == 0)
      start += 2;
    else if (bytes.compare(start, 1, "\n") == 0)
      start += 1;
    else
      break;
  }
  bytes.erase(0, start);
}

std::optional<std::size_t> headLength(std::string_view bytes) {
  std::size_t end = bytes.find("\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  // The match starts at the last field's line feed: "GET / HTTP/1.1\r\n\r\n" matches at 15 and
  // gives 18.
  return end + 3;
}

std::string withoutRangeFields(std::string_view bytes, std::size_t headLength) {
  std::string kept;
  kept.reserve(bytes.size());
  std::size_t at = 0;
  while (at < headLength) {
    std::size_t lineEnd = bytes.find('\n', at);
    std::size_t next = lineEnd == std::string_view::npos || lineEnd >= headLength ? headLength : lineEnd + 1;
    std::string_view line = bytes.substr(at, next - at);
    std::size_t colon = line.find(':');
    // The line at 0 is the request line, kept even if its target holds a colon.
    bool range = at > 0 && colon != std::string_view::npos &&
                 equalsIgnoringCase(trimSpace(line.substr(0, colon)), "Range");
    if (!range) kept.append(line);
    at = next;
  }
  kept.append(bytes.substr(headLength));
  return kept;
}

}  // namespace kestro
