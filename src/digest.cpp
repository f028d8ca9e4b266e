/*
 * Hashes a whole buffer in one step through hasher, and writes bytes as hexadecimal text.
 */
#include "digest.h"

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
  // Unsigned, so bytes above 127 cannot give a negative index.
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

}  // namespace kestro
