/*
 * Runs parseOptions over tables of argument lists and checks the outcome it hands back. An
 * accepted command line sets proceed and fills options, starting from the defaults passed in.
 * Anything else clears proceed and carries an exit code with text in errorOutput: 2 for a bad
 * command line, 0 for a request for help. No launcher is started, so these cases cover only the
 * parsing and its wording.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// Fixed paths, so a case that leaves an option out can still check that its default came through
// unchanged.
launchOptions defaults() {
  launchOptions options;
  options.dataDir = "/home/player/.config/KestroLauncher";
  options.minecraftDir = "/home/player/.config/.minecraft";
  return options;
}

TEST(Options, AcceptsEveryFormOfTheFourOptions) {
  struct formCase {
    std::vector<std::string> arguments;
    std::string dataDir;
    long port;
    bool noBrowser;
  };
  // Ports take a base prefix, so 0x10 is 16. Parsing ends at "--" or at the first argument that is
  // not an option: "-port 9" after "--" leaves port 0, and "-port=9" after "positional" leaves the
  // earlier 7.
  const std::vector<formCase> cases{
      {{}, "/home/player/.config/KestroLauncher", 0, false},
      {{"-data-dir", "/tmp/a b", "--port=8080", "-no-browser"}, "/tmp/a b", 8080, true},
      {{"--data-dir=/tmp/x", "-port", "0x10", "--no-browser=false"}, "/tmp/x", 16, false},
      {{"-no-browser=1", "--", "-port", "9"}, "/home/player/.config/KestroLauncher", 0, true},
      {{"-port=7", "positional", "-port=9"}, "/home/player/.config/KestroLauncher", 7, false},
  };
  for (const auto& testCase : cases) {
    auto outcome = parseOptions(testCase.arguments, defaults(), "kestro-launcher");
    ASSERT_TRUE(outcome.proceed) << outcome.errorOutput;
    EXPECT_EQ(outcome.options.dataDir, testCase.dataDir);
    EXPECT_EQ(outcome.options.minecraftDir, "/home/player/.config/.minecraft");
    EXPECT_EQ(outcome.options.port, testCase.port);
    EXPECT_EQ(outcome.options.noBrowser, testCase.noBrowser);
  }
}

TEST(Options, BadCommandLinesExitWithTwoAndTheUsage) {
  struct badCase {
    std::vector<std::string> arguments;
    std::string firstLine;
  };
  // Messages name an option with one dash even when it was typed with two, as with --verbose=1.
  // Three dashes are a syntax error that quotes the argument whole.
  const std::vector<badCase> cases{
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--verbose=1"}, "flag provided but not defined: -verbose"},
      {{"-port", "abc"}, "invalid value \"abc\" for flag -port: parse error"},
      {{"-port"}, "flag needs an argument: -port"},
      {{"-no-browser=maybe"}, "invalid boolean value \"maybe\" for -no-browser: parse error"},
      {{"---port=1"}, "bad flag syntax: ---port=1"},
  };
  for (const auto& testCase : cases) {
    auto outcome = parseOptions(testCase.arguments, defaults(), "kestro-launcher");
    EXPECT_FALSE(outcome.proceed);
    EXPECT_EQ(outcome.exitCode, 2);
    // Only the text before the first line break is compared; the usage follows it and is checked
    // separately below.
    EXPECT_EQ(outcome.errorOutput.substr(0, outcome.errorOutput.find('\n')), testCase.firstLine);
    EXPECT_NE(outcome.errorOutput.find("loopback port (0 = automatic)"), std::string::npos);
  }
}

TEST(Options, HelpPrintsEveryOptionWithItsTextAndDefaultAndExitsZero) {
  for (const char* help : {"-h", "-help", "--help"}) {
    auto outcome = parseOptions({help}, defaults(), "kestro-launcher");
    EXPECT_FALSE(outcome.proceed);
    EXPECT_EQ(outcome.exitCode, 0);
    for (const char* text :
         {"launcher data directory", "official Minecraft directory", "loopback port (0 = automatic)",
          "print the local URL without opening a window", "/home/player/.config/KestroLauncher"})
      EXPECT_NE(outcome.errorOutput.find(text), std::string::npos) << help << " " << text;
  }
}

}  // namespace
}  // namespace kestro
