/*
 * Runs the text predicates over one table of accepted and refused inputs. Each row names a
 * predicate, a text and the expected answer, and the texts lie close to the limits of length,
 * alphabet and separators, so that loosening a pattern shows up as a failed row.
 */
#include "base/patterns.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

TEST(Patterns, MatchTheWholeTextOnly) {
  // A plain function pointer lets a single loop call every predicate. The text is an owning string
  // because some rows build theirs by joining or cutting.
  struct patternCase {
    bool (*test)(std::string_view);
    std::string text;
    bool matches;
  };
  const std::string sha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
  const std::string sha512 =
      "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d44"
      "23643ce80e2a9ac94fa54ca49f";
  // Dropping the first digit and adding another character keeps the length at 40, so only that
  // character can cause the refusal. The row ending in a newline guards against a match that stops
  // before a final line break. Elsewhere the rows mark the limits: a class name needs a dot, a
  // token has 1 to 128 characters, a player name 1 to 16, and a player ID is 32 digits without the
  // hyphens that an application ID requires.
  const std::vector<patternCase> cases{
      {isSHA1Hex, sha1, true},
      {isSHA1Hex, "A9993E364706816ABA3E25717850C26C9CD0D89D", true},
      {isSHA1Hex, sha1 + "0", false},
      {isSHA1Hex, sha1.substr(1) + "g", false},
      {isSHA1Hex, sha1 + "\n", false},
      // The characters just outside each range of hexadecimal digits.
      {isSHA1Hex, sha1.substr(1) + "/", false},
      {isSHA1Hex, sha1.substr(1) + ":", false},
      {isSHA1Hex, sha1.substr(1) + "@", false},
      {isSHA1Hex, sha1.substr(1) + "G", false},
      {isSHA1Hex, sha1.substr(1) + "`", false},
      {isSHA1Hex, "", false},
      {isSHA512Hex, sha512, true},
      {isSHA512Hex,
       "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD454D4"
       "423643CE80E2A9AC94FA54CA49F",
       true},
      {isSHA512Hex, sha512 + "0", false},
      {isSHA512Hex, sha512.substr(1) + "g", false},
      {isSHA512Hex, sha1, false},
      {isJavaClassName, "net.minecraft.client.main.Main", true},
      {isJavaClassName, "Main", false},
      {isJavaClassName, "a.b;rm", false},
      {isJavaClassName, "a..b", false},
      {isSafeToken, "fabric-loader-0.16.9-1.21.1", true},
      {isSafeToken, "1.20.1+build.10", true},
      {isSafeToken, "-starts-with-dash", false},
      {isSafeToken, "../x", false},
      {isSafeToken, std::string(128, 'a'), true},
      {isSafeToken, std::string(129, 'a'), false},
      {isSafeToken, "", false},
      {isGameVersion, "1.21.11", true},
      {isGameVersion, "26.1", true},
      {isGameVersion, "1", false},
      {isGameVersion, "1.21-pre1", false},
      {isModrinthID, "P7dR8mSH", true},
      {isModrinthID, "P7dR8mS", false},
      {isModrinthID, "P7dR8mS!", false},
      {isApplicationID, "00000000-0000-0000-0000-00000000abcd", true},
      {isApplicationID, "ABCDEF01-2345-6789-ABCD-EF0123456789", true},
      {isApplicationID, "{00000000-0000-0000-0000-000000000000}", false},
      {isApplicationID, "00000000000000000000000000000000", false},
      {isApplicationID, "00000000-0000-0000-0000-00000000000g", false},
      {isPlayerID, "0123456789ABCDEF0123456789abcdef", true},
      {isPlayerID, "01234567-89ab-cdef-0123-456789abcdef", false},
      {isPlayerName, "Steve_01", true},
      {isPlayerName, std::string(16, 'a'), true},
      {isPlayerName, std::string(17, 'a'), false},
      {isPlayerName, "Ste ve", false},
      {isPlayerName, "", false},
  };
  for (const auto& testCase : cases)
    EXPECT_EQ(testCase.test(testCase.text), testCase.matches) << testCase.text;
}

}  // namespace
}  // namespace kestro
