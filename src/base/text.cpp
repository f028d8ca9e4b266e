/*
 * Repairs UTF-8 text, splits it into code points and trims white space by Unicode rules. Splitting
 * and trimming both pass their input through the repair step first, because the decoder trusts
 * lead bytes and does no bounds checks. Trimmed text therefore comes back repaired too, even in
 * its middle.
 */
#include "base/text.h"

#include <utility>

namespace kestro {

namespace {

// The code point that starts at byte i of valid UTF-8, and its length in bytes.
std::pair<char32_t, std::size_t> decodeAt(std::string_view valid, std::size_t i) {
  auto c = static_cast<unsigned char>(valid[i]);
  std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  // The lead byte keeps only its payload bits, and each continuation byte adds six: E3 80 80 gives
  // 3, then 0xC0, then 0x3000.
  char32_t point = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < length; ++k)
    point = (point << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
  return {point, length};
}

}  // namespace

std::string replaceInvalidUTF8(std::string_view text) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (c < 0x80)
      length = 1;
    else if (c >= 0xC2 && c <= 0xDF)
      length = 2;
    else if (c >= 0xE0 && c <= 0xEF)
      length = 3;
    else if (c >= 0xF0 && c <= 0xF4)
      length = 4;
    // Tested before the loop so that a sequence cut off by the end of the text is never read past
    // it.
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      unsigned char low = 0x80, high = 0xBF;
      // The second byte excludes overlong forms, surrogates and code points past U+10FFFF.
      if (k == 1) {
        if (c == 0xE0)
          low = 0xA0;
        else if (c == 0xED)
          high = 0x9F;
        else if (c == 0xF0)
          low = 0x90;
        else if (c == 0xF4)
          high = 0x8F;
      }
      valid = next >= low && next <= high;
    }
    if (valid) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out.append(replacement);
      // Skips one byte, not the presumed length, so a valid character after a broken sequence
      // survives: E2 82 41 becomes two U+FFFD and "A".
      ++i;
    }
  }
  return out;
}

std::vector<char32_t> codePoints(std::string_view text) {
  std::string valid = replaceInvalidUTF8(text);
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < valid.size();) {
    auto [point, length] = decodeAt(valid, i);
    points.push_back(point);
    i += length;
  }
  return points;
}

bool isUnicodeSpace(char32_t c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string trimSpace(std::string_view text) {
  std::string valid = replaceInvalidUTF8(text);
  // A start equal to the size means no visible character was found yet; end is exclusive. For " a
  // b " they finish as 1 and 4; for blank or empty text start >= end holds.
  std::size_t start = valid.size(), end = 0;
  for (std::size_t i = 0; i < valid.size();) {
    auto [point, length] = decodeAt(valid, i);
    if (!isUnicodeSpace(point)) {
      if (start == valid.size()) start = i;
      end = i + length;
    }
    i += length;
  }
  if (start >= end) return "";
  return valid.substr(start, end - start);
}

}  // namespace kestro
