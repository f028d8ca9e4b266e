/*
 * Turns bytes into text and offers whole-buffer digests on top of the incremental hasher, whose
 * backend differs by platform. Each one-call digest makes its own hasher, feeds it once and
 * finishes it, so no state outlives a call. The encoders need no hasher and accept arbitrary
 * bytes.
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
  // Unsigned, so that a byte from 0x80 up gives a table index of 0 to 15 and not a negative one.
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string base64URLEncode(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // Exact length without padding: 1 byte gives 2 characters, 2 give 3, 3 give 4.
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
    // The missing low bytes count as zero: a lone "M" (0x4D) splits into 19 and 16, giving "TQ".
    unsigned group = static_cast<unsigned char>(bytes[at]) << 16;
    if (left == 2) group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
    out.push_back(alphabet[(group >> 18) & 63]);
    out.push_back(alphabet[(group >> 12) & 63]);
    if (left == 2) out.push_back(alphabet[(group >> 6) & 63]);
  }
  return out;
}

std::string digestBytes(digestAlgorithm algorithm, std::string_view bytes) {
  hasher h(algorithm);
  h.update(bytes);
  return h.finish();
}

}  // namespace kestro
