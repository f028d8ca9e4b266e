// UTF-8 text helpers for names the user types.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string replaceInvalidUTF8(std::string_view text);

// The code points of a UTF-8 text; an invalid byte counts as U+FFFD.
std::vector<char32_t> codePoints(std::string_view text);

// Leading and trailing white space removed, Unicode spaces included (U+3000 among them).
std::string trimSpace(std::string_view text);

bool isUnicodeSpace(char32_t c);

// ASCII letter case only: HTTP header names, JSON keys, hexadecimal digests and mod ids.
inline char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string lowerASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerASCII(c);
  return out;
}

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
  return true;
}

}  // namespace kestro
