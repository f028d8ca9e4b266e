// Digests and random bytes. Two backends: OpenSSL libcrypto on POSIX, BCrypt on Windows.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "error.h"

namespace kestro {

enum class digestAlgorithm { sha1, sha256, sha512 };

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
  // Lower-case hexadecimal of the digest; the hasher must not be used afterwards.
  std::string finishHex();

  struct state;

 private:
  std::unique_ptr<state> state_;
};

std::string digestHex(digestAlgorithm algorithm, std::string_view bytes);

// Cryptographically secure random bytes from the system.
result<std::string> randomBytes(std::size_t count);

// Lower-case hexadecimal, high half of each byte first.
std::string hexEncode(std::string_view bytes);

}  // namespace kestro
