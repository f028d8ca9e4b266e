/*
 * Runs signature verification against published vectors, then against altered copies of the same
 * vectors. The accepting test matters to the refusing one: without it, a verifier that says no to
 * everything would pass. Keys, messages and signatures are held as raw bytes, decoded from hex
 * when the vectors are built, so that lengths and single bits can be changed directly.
 */
#include "base/ed25519.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/digest.h"

namespace kestro {
namespace {

// A typing error in a hex literal is reported here with its text, and the empty string returned
// lets the caller carry on. ASSERT_TRUE would not compile, as it needs a function returning void.
std::string bytes(std::string_view hex) {
  auto decoded = hexDecode(hex);
  EXPECT_TRUE(decoded) << hex;
  return decoded.value_or("");
}

struct signedCase {
  std::string name, publicKey, message, signature;
};

// RFC 8032's first three Ed25519 test vectors: the backend of each platform must accept them.
std::vector<signedCase> knownSignatures() {
  return {
      {"empty message", bytes("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"), "",
       bytes(
           "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46b"
           "d25bf5f0595bbe24655141438e7a100b")},
      {"one byte", bytes("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"), bytes("72"),
       bytes(
           "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c"
           "387b2eaeb4302aeeb00d291612bb0c00")},
      {"two bytes", bytes("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025"), bytes("af82"),
       bytes(
           "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc659"
           "4a7c15e9716ed28dc027beceea1ec40a")},
  };
}

TEST(Ed25519, AcceptsTheKnownSignatures) {
  for (const auto& known : knownSignatures())
    EXPECT_TRUE(ed25519Verifies(known.publicKey, known.message, known.signature)) << known.name;
}

TEST(Ed25519, RefusesEveryChangeToKeyMessageOrSignature) {
  // Kept in a named vector because base refers into it, and because each case borrows its
  // neighbour's key.
  const auto known = knownSignatures();
  for (std::size_t i = 0; i < known.size(); ++i) {
    const auto& base = known[i];
    struct change {
      std::string what, publicKey, message, signature;
    };
    // The modulo wraps round, so the last of the three vectors takes the first one's key: (2 + 1)
    // % 3 is 0. The short forms drop the front byte, leaving a 31-byte key or a 63-byte signature,
    // and the long one adds a zero byte to make 65.
    std::vector<change> changes{
        {"another key", known[(i + 1) % known.size()].publicKey, base.message, base.signature},
        {"a byte more of message", base.publicKey, base.message + "x", base.signature},
        {"the key one byte short", base.publicKey.substr(1), base.message, base.signature},
        {"the signature one byte short", base.publicKey, base.message, base.signature.substr(1)},
        {"the signature one byte long", base.publicKey, base.message, base.signature + '\0'},
        {"no signature", base.publicKey, base.message, ""},
    };
    // The empty message has no first byte to flip; for that vector the appended "x" is the change
    // of message that gets tested.
    if (!base.message.empty()) {
      std::string flipped = base.message;
      flipped[0] = static_cast<char>(flipped[0] ^ 1);
      changes.push_back({"a bit of the message", base.publicKey, flipped, base.signature});
    }
    // One bit in R (the first half) and one in S (the second half).
    for (std::size_t at : {std::size_t{0}, std::size_t{40}}) {
      std::string flipped = base.signature;
      // XOR with 0x10 toggles exactly one bit. Offset 40 is past the 32 bytes of R, so it lands on
      // the ninth byte of S.
      flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
      changes.push_back({"signature bit at " + std::to_string(at), base.publicKey, base.message, flipped});
    }
    for (const auto& changed : changes)
      EXPECT_FALSE(ed25519Verifies(changed.publicKey, changed.message, changed.signature))
          << base.name << ": " << changed.what;
  }
}

}  // namespace
}  // namespace kestro
