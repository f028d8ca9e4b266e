// Digests and random bytes. Two backends: OpenSSL libcrypto on POSIX, BCrypt on Windows.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestro {

enum class digestAlgorithm { sha1, sha256, sha512 };

// Lower-case hexadecimal, high half of each byte first.
std::string hexEncode(std::string_view bytes);
// The bytes of hexadecimal text (either letter case); nothing when the text has an odd length
// or a character that is no hexadecimal digit.
std::optional<std::string> hexDecode(std::string_view text);

// Incremental hashing, so downloads are checked while they stream.
class hasher {
 public:
  explicit hasher(digestAlgorithm algorithm);
  ~hasher();
  hasher(hasher&&) noexcept;
  hasher& operator=(hasher&&) noexcept;
  hasher(const hasher&) = delete;
  hasher& operator=(const hasher&) = delete;

  void update(std::span<const std::byte> bytes);
  void update(std::string_view bytes) { update(std::as_bytes(std::span(bytes.data(), bytes.size()))); }
  // The digest's bytes; the hasher must not be used afterwards.
  std::string finish();
  // Lower-case hexadecimal of the digest; the hasher must not be used afterwards.
  std::string finishHex() { return hexEncode(finish()); }

  struct state;

 private:
  std::unique_ptr<state> state_;
};

std::string digestHex(digestAlgorithm algorithm, std::string_view bytes);

// Cryptographically secure random bytes from the system.
result<std::string> randomBytes(std::size_t count);

// Base64 with the URL and file name alphabet ("-" and "_") and no "=" padding.
std::string base64URLEncode(std::string_view bytes);
// The bytes of such a text; nothing when it holds another character or cannot be such a text.
std::optional<std::string> base64URLDecode(std::string_view text);

// The digest's bytes, for encodings other than hexadecimal.
std::string digestBytes(digestAlgorithm algorithm, std::string_view bytes);

}  // namespace kestro
