/*
 * Hashes a whole buffer in one call and converts bytes to and from hexadecimal and URL-style
 * base64 text. Both digest functions run a hasher of their own through one update and one
 * finishing call, so calls share no state. The decoders return nothing at the first bad character,
 * so a caller never gets partly decoded bytes.
 */
#include "base/digest.h"

namespace kestro {

std::string digestHex(digestAlgorithm algorithm, std::string_view bytes) {
  hasher h(algorithm);
  h.update(bytes);
  return h.finishHex();
}

std::string hexEncode(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, because a plain char may be negative from 0x80 up and would index before the table.
  // 0xAF gives 10 and 15, so "af".
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::optional<std::string> hexDecode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int high = value(text[i]), low = value(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high << 4 | low));
  }
  return out;
}

std::string base64URLEncode(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // The exact length, 4/3 rounded up: 1 byte needs 2 characters, 2 need 3, 3 need 4.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    unsigned group = static_cast<unsigned char>(bytes[at]) << 16 |
                     static_cast<unsigned char>(bytes[at + 1]) << 8 |
                     static_cast<unsigned char>(bytes[at + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(alphabet[(group >> shift) & 63]);
  }
  std::size_t left = bytes.size() - at;
  if (left > 0) {
    // The missing low bytes count as zero. A lone "M" (77) yields 19 and 16, so "TQ".
    unsigned group = static_cast<unsigned char>(bytes[at]) << 16;
    if (left == 2) group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
    out.push_back(alphabet[(group >> 18) & 63]);
    out.push_back(alphabet[(group >> 12) & 63]);
    if (left == 2) out.push_back(alphabet[(group >> 6) & 63]);
  }
  return out;
}

std::optional<std::string> base64URLDecode(std::string_view text) {
  // Three leftover characters carry two bytes, two carry one, one cannot be.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned group = 0;
  int bits = 0;
  for (char letter : text) {
    unsigned value;
    if (letter >= 'A' && letter <= 'Z')
      value = letter - 'A';
    else if (letter >= 'a' && letter <= 'z')
      value = letter - 'a' + 26;
    else if (letter >= '0' && letter <= '9')
      value = letter - '0' + 52;
    else if (letter == '-')
      value = 62;
    else if (letter == '_')
      value = 63;
    else
      return std::nullopt;
    // At most 6 bits wait here before a letter adds its own, so 12 bits are the most ever needed;
    // older ones shift out of the top harmlessly, since the type is unsigned.
    group = (group << 6) | value;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((group >> bits) & 0xff));
    }
  }
  return out;
}

std::string digestBytes(digestAlgorithm algorithm, std::string_view bytes) {
  hasher h(algorithm);
  h.update(bytes);
  return h.finish();
}

}  // namespace kestro
