// Ed25519 signature checks (RFC 8032), for documents signed with a key the program carries (the
// update feed). Two backends: OpenSSL's libcrypto on POSIX, libgcrypt on Windows, where the
// cross build has no OpenSSL.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestro {

inline constexpr std::size_t ed25519PublicKeySize = 32;
inline constexpr std::size_t ed25519SignatureSize = 64;

// True only when signature (64 bytes) is a valid Ed25519 signature of exactly message's bytes
// under publicKey (32 bytes). A key or signature of another size, a key that is no curve point
// and any failure of the library are false: nothing unverified is ever taken as signed.
bool ed25519Verifies(std::string_view publicKey, std::string_view message, std::string_view signature);

}  // namespace kestro
