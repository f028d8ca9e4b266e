/*
 * Checks hashing, hex, random bytes and unpadded base64url by comparing results with fixed
 * expected strings, or with each other where two routes must agree. Hashing is run in one call and
 * through a hasher fed in pieces, and both have to give the same digest. Decoders are held to a
 * second rule as well: malformed text gives nullopt, which stays distinct from the empty string
 * that empty text decodes to.
 */
#include "base/digest.h"

#include <gtest/gtest.h>

#include <set>

namespace kestro {
namespace {

TEST(Digest, KnownVectorsWholeAndInPieces) {
  struct vectorCase {
    digestAlgorithm algorithm;
    std::string expected;
  };
  const std::vector<vectorCase> cases{
      {digestAlgorithm::sha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {digestAlgorithm::sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {digestAlgorithm::sha512,
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
       "454d4423643ce80e2a9ac94fa54ca49f"},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(digestHex(testCase.algorithm, "abc"), testCase.expected);
    // The empty update in the middle must leave the state untouched, so "a", "" and "bc" hash
    // exactly like "abc".
    hasher pieces(testCase.algorithm);
    pieces.update("a");
    pieces.update("");
    pieces.update("bc");
    EXPECT_EQ(pieces.finishHex(), testCase.expected);
  }
  EXPECT_EQ(digestHex(digestAlgorithm::sha1, ""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Digest, HexDecodeReadsBothCasesAndRefusesWhatIsNotHex) {
  struct decodeCase {
    std::string text;
    std::optional<std::string> expected;
  };
  // The explicit length 3 keeps the leading zero byte; built from the literal alone, the string
  // would end before it and be empty.
  const std::vector<decodeCase> cases{
      {"", std::string()},  {"00ff7A", std::string("\x00\xff\x7a", 3)},
      {"0", std::nullopt},  {"0g", std::nullopt},
      {"g0", std::nullopt}, {"a b", std::nullopt},
  };
  for (const auto& testCase : cases) EXPECT_EQ(hexDecode(testCase.text), testCase.expected) << testCase.text;
  EXPECT_EQ(hexDecode(hexEncode("\x01\x80\xfe")), "\x01\x80\xfe");
}

TEST(Digest, RandomBytesHaveTheLengthAskedForAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    auto bytes = randomBytes(32);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 32u);
    seen.insert(*bytes);
  }
  // The set drops duplicates, so eight entries mean that no two draws were equal; for 32 random
  // bytes a chance repeat is negligible.
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_EQ(hexEncode(std::string("\x00\x7f\xff", 3)), "007fff");
}

TEST(Digest, Base64URLHasNoPaddingAndTheURLAlphabet) {
  // The last pair reaches the two letters that differ from plain base64: fb ff bf splits into the
  // six-bit values 62, 63, 62, 63, giving "-_-_".
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "-_-_"},
  };
  for (const auto& [bytes, encoded] : cases) {
    EXPECT_EQ(base64URLEncode(bytes), encoded) << encoded;
    EXPECT_EQ(base64URLDecode(encoded), bytes) << encoded;
  }
  // Ten groups of three bytes take 40 characters and the two bytes left over take 3 more, hence 43
  // where padding would make it 44.
  EXPECT_EQ(base64URLEncode(std::string(32, '\0')).size(), 43u);
  // What no encoding of bytes gives: padding, the other alphabet's letters, spaces, and a length
  // that leaves one character over.
  for (const std::string text : {"Zg==", "+/8", "Zm 9v", "Zm9vY", "Z"})
    EXPECT_EQ(base64URLDecode(text), std::nullopt) << text;
  EXPECT_EQ(hexEncode(digestBytes(digestAlgorithm::sha256, "abc")),
            digestHex(digestAlgorithm::sha256, "abc"));
}

}  // namespace
}  // namespace kestro
