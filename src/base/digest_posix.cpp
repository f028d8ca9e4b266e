// Digests and random bytes through OpenSSL's libcrypto.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "base/digest.h"

namespace kestro {

// Owns the context. It starts null, so a constructor that throws can still destroy the state, as
// freeing null does nothing.
struct hasher::state {
  EVP_MD_CTX* context = nullptr;
  ~state() { EVP_MD_CTX_free(context); }
};

namespace {
const EVP_MD* mdFor(digestAlgorithm algorithm) {
  switch (algorithm) {
    case digestAlgorithm::sha1: return EVP_sha1();
    case digestAlgorithm::sha256: return EVP_sha256();
    case digestAlgorithm::sha512: return EVP_sha512();
  }
  // Reached only by a value outside the enumeration.
  return EVP_sha256();
}
}  // namespace

hasher::hasher(digestAlgorithm algorithm) : state_(std::make_unique<state>()) {
  state_->context = EVP_MD_CTX_new();
  // Only an allocation failure can make these fail; there is no sane way to go on then.
  if (!state_->context || EVP_DigestInit_ex(state_->context, mdFor(algorithm), nullptr) != 1)
    throw std::bad_alloc();
}

// Defaulted here and not in the header, because destroying the unique_ptr needs the complete state
// type.
hasher::~hasher() = default;
hasher::hasher(hasher&&) noexcept = default;
hasher& hasher::operator=(hasher&&) noexcept = default;

void hasher::update(std::span<const std::byte> bytes) {
  if (!bytes.empty()) EVP_DigestUpdate(state_->context, bytes.data(), bytes.size());
}

// The buffer fits the largest digest; the library reports the real length: 20 bytes for SHA-1, 32
// for SHA-256, 64 for SHA-512. Finalizing ends the context, so no update may follow.
std::string hasher::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->context, digest, &length);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

// A count of 0 gives an empty string without asking the random source.
result<std::string> randomBytes(std::size_t count) {
  std::string out(count, '\0');
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
    return fail("crypto/rand: the system random source failed");
  return out;
}

}  // namespace kestro
