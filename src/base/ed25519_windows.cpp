// Ed25519 through libgcrypt (linked statically from Debian's mingw build): the key, signature
// and message as S-expressions, checked by gcry_pk_verify.
#include <gcrypt.h>

#include <mutex>

#include "base/ed25519.h"

namespace kestro {

namespace {

// libgcrypt must be initialised once before any use; the launcher keeps no secrets in it, so
// its secure memory pool is not needed.
bool gcryptReady() {
  static const bool ready = [] {
    if (!gcry_check_version(GCRYPT_VERSION)) return false;
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  return ready;
}

struct sexp {
  gcry_sexp_t value = nullptr;
  ~sexp() { gcry_sexp_release(value); }
};

}  // namespace

bool ed25519Verifies(std::string_view publicKey, std::string_view message, std::string_view signature) {
  if (publicKey.size() != ed25519PublicKeySize || signature.size() != ed25519SignatureSize) return false;
  if (!gcryptReady()) return false;
  sexp key, signatureValue, data;
  if (gcry_sexp_build(&key.value, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                      static_cast<int>(publicKey.size()), publicKey.data()) != 0)
    return false;
  if (gcry_sexp_build(&signatureValue.value, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(),
                      32, signature.data() + 32) != 0)
    return false;
  if (gcry_sexp_build(&data.value, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                      static_cast<int>(message.size()), message.data()) != 0)
    return false;
  return gcry_pk_verify(signatureValue.value, data.value, key.value) == 0;
}

}  // namespace kestro
