// Digests and random bytes through Windows CNG (BCrypt), so the Windows build needs no OpenSSL.
#include "base/windows_api.h"
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "base/digest.h"

namespace kestro {

namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

// BCrypt takes ULONG lengths; larger inputs go in pieces.
constexpr std::size_t largestPiece = std::numeric_limits<ULONG>::max();

// Opening a provider is costly, so each one is opened once for the life of the process and
// shared by every hasher; BCrypt allows concurrent hashes on one provider handle.
struct provider {
  BCRYPT_ALG_HANDLE handle = nullptr;
  ULONG objectLength = 0;
  ULONG digestLength = 0;

  explicit provider(const wchar_t* algorithm) {
    ULONG written = 0;
    if (!succeeded(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0)) ||
        !succeeded(BCryptGetProperty(handle, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength),
                                     sizeof objectLength, &written, 0)) ||
        !succeeded(BCryptGetProperty(handle, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&digestLength),
                                     sizeof digestLength, &written, 0))) {
      if (handle) BCryptCloseAlgorithmProvider(handle, 0);
      handle = nullptr;
    }
  }
};

const provider& providerFor(digestAlgorithm algorithm) {
  static const provider sha1(BCRYPT_SHA1_ALGORITHM);
  static const provider sha256(BCRYPT_SHA256_ALGORITHM);
  static const provider sha512(BCRYPT_SHA512_ALGORITHM);
  switch (algorithm) {
    case digestAlgorithm::sha1: return sha1;
    case digestAlgorithm::sha256: return sha256;
    case digestAlgorithm::sha512: return sha512;
  }
  return sha256;
}

}  // namespace

struct hasher::state {
  BCRYPT_HASH_HANDLE hash = nullptr;
  // Older Windows versions want the caller to own the hash object's memory.
  std::vector<UCHAR> object;
  ULONG digestLength = 0;
  ~state() {
    if (hash) BCryptDestroyHash(hash);
  }
};

hasher::hasher(digestAlgorithm algorithm) : state_(std::make_unique<state>()) {
  const provider& chosen = providerFor(algorithm);
  // These providers ship with every supported Windows, so only exhausted resources make this
  // fail; there is no sane way to go on then, the same as with OpenSSL.
  if (!chosen.handle) throw std::bad_alloc();
  state_->object.resize(chosen.objectLength);
  state_->digestLength = chosen.digestLength;
  if (!succeeded(BCryptCreateHash(chosen.handle, &state_->hash, state_->object.data(),
                                  static_cast<ULONG>(state_->object.size()), nullptr, 0, 0))) {
    state_->hash = nullptr;
    throw std::bad_alloc();
  }
}

hasher::~hasher() = default;
hasher::hasher(hasher&&) noexcept = default;
hasher& hasher::operator=(hasher&&) noexcept = default;

void hasher::update(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    std::size_t piece = std::min(bytes.size(), largestPiece);
    // BCryptHashData only reads the input; its parameter is not const for historical reasons.
    BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<std::byte*>(bytes.data())),
                   static_cast<ULONG>(piece), 0);
    bytes = bytes.subspan(piece);
  }
}

std::string hasher::finish() {
  std::string digest(state_->digestLength, '\0');
  BCryptFinishHash(state_->hash, reinterpret_cast<PUCHAR>(digest.data()), state_->digestLength, 0);
  return digest;
}

result<std::string> randomBytes(std::size_t count) {
  std::string out(count, '\0');
  for (std::size_t at = 0; at < count;) {
    std::size_t piece = std::min(count - at, largestPiece);
    if (!succeeded(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + at),
                                   static_cast<ULONG>(piece), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      return fail("crypto/rand: the system random source failed");
    at += piece;
  }
  return out;
}

}  // namespace kestro
