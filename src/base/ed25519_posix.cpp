// Ed25519 through OpenSSL's EVP interface (one-shot DigestVerify: Ed25519 hashes the message
// itself).
#include <openssl/evp.h>

#include <memory>

#include "base/ed25519.h"

namespace kestro {

bool ed25519Verifies(std::string_view publicKey, std::string_view message, std::string_view signature) {
  // Checked before any pointer is handed over, since the signature's length is fixed by the
  // algorithm and a raw key carries no length of its own.
  if (publicKey.size() != ed25519PublicKeySize || signature.size() != ed25519SignatureSize) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                  reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size()),
      EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  // Only 1 means the signature matches. A mismatch gives 0 and other failures may be negative,
  // which would count as true if the result were used directly as a bool.
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace kestro
