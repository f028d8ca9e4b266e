/*
 * Checks the rule lists that switch parts of a game version on or off, and the splitting of old
 * one-line game arguments. Rules are written as JSON and decoded before rulesAllow judges them
 * against a platform and an OS version text, so decoding is tested along with the verdict.
 */
#include "install/rules.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

std::vector<rule> rulesFrom(const std::string& json) {
  std::vector<rule> rules;
  EXPECT_TRUE(decodeJSON(json, rules)) << json;
  return rules;
}

TEST(RulesAllow, TheLastApplicableRuleDecidesOnWindows) {
  struct ruleCase {
    std::string rules;
    bool allowed;
  };
  // No rules means allowed. Otherwise the answer starts as no and each rule that applies
  // overwrites it: allow followed by disallow for osx stays true on Windows, but followed by
  // disallow for windows ends false. Actions are case-sensitive. A version pattern may match
  // anywhere, as 0\.19 does inside 10.0.19045, and one that is not a valid expression makes its
  // rule not apply. Both features count as off.
  const std::vector<ruleCase> cases{
      {"[]", true},
      {R"([{"action":"allow"}])", true},
      {R"([{"action":"disallow"}])", false},
      {R"([{"action":"Allow"}])", false},
      {R"([{"action":"allow","os":{"name":"osx"}}])", false},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", true},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"windows"}}])", false},
      {R"([{"action":"allow","os":{"name":"windows","arch":"x86"}}])", false},
      {R"([{"action":"allow","os":{"arch":"amd64"}}])", true},
      {R"([{"action":"allow","os":{"arch":"arm64"}}])", false},
      {R"([{"action":"allow","os":{"name":"windows","version":"^10\\."}}])", true},
      {R"([{"action":"allow","os":{"version":"^6\\."}}])", false},
      {R"([{"action":"allow","os":{"version":"0\\.19"}}])", true},
      {R"([{"action":"allow","os":{"version":"(unclosed"}}])", false},
      {R"([{"action":"allow","features":{"is_demo_user":true}}])", false},
      {R"([{"action":"allow","features":{"has_custom_resolution":false}}])", true},
  };
  for (const auto& testCase : cases)
    EXPECT_EQ(rulesAllow(rulesFrom(testCase.rules), windowsPlatform(), "10.0.19045"), testCase.allowed)
        << testCase.rules;
}

TEST(RulesAllow, TheLinuxValueAllowsLinuxRules) {
  auto linuxOnly = rulesFrom(R"([{"action":"allow","os":{"name":"linux"}}])");
  EXPECT_TRUE(rulesAllow(linuxOnly, linuxPlatform(), "6.1.0"));
  EXPECT_FALSE(rulesAllow(linuxOnly, windowsPlatform(), "10.0.19045"));
  // An unknown OS version matches only patterns that accept the empty text.
  EXPECT_FALSE(
      rulesAllow(rulesFrom(R"([{"action":"allow","os":{"version":"^10"}}])"), windowsPlatform(), ""));
}

TEST(LegacyGameArguments, SplitsOnWhiteSpaceKeepingQuotedRuns) {
  // Quotes group words and are removed, so My World is one token. A quote without a partner merely
  // separates: stray" x gives stray and x, not one run to the end.
  auto tokens = legacyGameArguments(R"(--username ${auth_player_name} --title "My World" stray" x  )");
  ASSERT_TRUE(tokens);
  std::vector<std::string> texts;
  // Tokens are JSON values, so their text is taken out before comparing.
  for (const auto& token : *tokens) texts.push_back(token.get<std::string>());
  EXPECT_EQ(texts, (std::vector<std::string>{"--username", "${auth_player_name}", "--title", "My World",
                                             "stray", "x"}));
  // A lone quote leaves no token behind and is refused just like blank input.
  for (const char* empty : {"", "   ", "\""})
    EXPECT_EQ(legacyGameArguments(empty).error().text, "이전 버전의 실행 인수가 비어 있어요.") << empty;
}

}  // namespace
}  // namespace kestro
