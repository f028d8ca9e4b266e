// The head of an HTTP/1.1 request as raw bytes: where it ends and what the loopback server
// takes out of it before the HTTP library parses it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestro {

// Drops the empty lines a client may send before a request line (after a body, say).
void skipEmptyLines(std::string& bytes);

// The length of the request line and header fields through the empty line that ends them, as
// the HTTP library reads them (the end is the first line that is a bare CRLF); nothing while
// that line has not arrived.
std::optional<std::size_t> headLength(std::string_view bytes);

// The bytes with every Range field of the head (its first headLength bytes) removed.
std::string withoutRangeFields(std::string_view bytes, std::size_t headLength);

}  // namespace kestro
