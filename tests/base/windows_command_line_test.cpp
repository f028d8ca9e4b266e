/*
 * Checks the quoting of single arguments against a table, then the joining of a whole command line
 * by splitting it again. The splitter is written from the reading side and shares no code with the
 * quoting, so a mistake in one is not hidden by the same mistake in the other. The table serves
 * both tests: a row added to it is compared with its expected text and also takes part in the
 * round trip.
 */
#include "base/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestro {
namespace {

struct quotingCase {
  const char* name;
  std::wstring argument;
  std::wstring quoted;
};

const std::vector<quotingCase> quotingCases = {
    {"plain word", L"--no-browser", L"--no-browser"},
    {"Hangul stays as it is", L"--app=http://127.0.0.1:1/한글", L"--app=http://127.0.0.1:1/한글"},
    {"backslashes without a quote stay single", L"C:\\Users\\player\\", L"C:\\Users\\player\\"},
    {"space", L"C:\\Program Files\\Java", L"\"C:\\Program Files\\Java\""},
    {"tab", L"a\tb", L"\"a\tb\""},
    {"empty", L"", L"\"\""},
    {"embedded quotes", L"say \"hi\"", L"\"say \\\"hi\\\"\""},
    {"quote without a space", L"a\"b", L"\"a\\\"b\""},
    {"lone quote", L"\"", L"\"\\\"\""},
    {"trailing backslash", L"C:\\My Games\\", L"\"C:\\My Games\\\\\""},
    {"trailing backslashes", L"a b\\\\", L"\"a b\\\\\\\\\""},
    {"one backslash before a quote", L"a\\\"b", L"\"a\\\\\\\"b\""},
    {"two backslashes before a quote", L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
    {"inner backslashes of a quoted argument stay single", L"C:\\a b\\c", L"\"C:\\a b\\c\""},
};

TEST(quoteWindowsArgument, followsTheWindowsQuotingRules) {
  for (const auto& c : quotingCases) EXPECT_EQ(quoteWindowsArgument(c.argument), c.quoted) << c.name;
}

// The splitting rules of CommandLineToArgvW, written down independently of the quoting code.
// A doubled quote inside a quoted region is read differently by different Windows parsers, so
// quoting must never produce one; this parser refuses it.
std::vector<std::wstring> splitWindowsCommandLine(std::wstring_view line) {
  std::vector<std::wstring> parts;
  std::size_t at = 0;
  // The program name: up to the next quote when it starts with one, else up to a blank.
  std::wstring program;
  if (at < line.size() && line[at] == L'"') {
    std::size_t end = line.find(L'"', at + 1);
    // Without a closing quote the name runs to the end of the line. The position then becomes size
    // + 1, which the bounds tests below also take as the end.
    if (end == std::wstring_view::npos) end = line.size();
    program = line.substr(at + 1, end - at - 1);
    at = end + 1;
  } else {
    while (at < line.size() && line[at] != L' ' && line[at] != L'\t') program += line[at++];
  }
  parts.push_back(program);

  while (true) {
    while (at < line.size() && (line[at] == L' ' || line[at] == L'\t')) ++at;
    if (at >= line.size()) break;
    // Started before any character is read and stored even when it stays empty, which is how ""
    // comes back as an empty argument.
    std::wstring argument;
    bool inQuotes = false;
    while (at < line.size()) {
      wchar_t c = line[at];
      if (!inQuotes && (c == L' ' || c == L'\t')) break;
      if (c == L'\\') {
        std::size_t count = 0;
        while (at < line.size() && line[at] == L'\\') ++count, ++at;
        if (at < line.size() && line[at] == L'"') {
          // Each pair before a quote stands for one backslash, and an odd one left over makes the
          // quote literal. Three give one backslash and a quote character; four give two, and the
          // quote is left for the next round, where it opens or closes a region.
          argument.append(count / 2, L'\\');
          if (count % 2 == 1) {
            argument += L'"';
            ++at;
          }
        } else {
          // Backslashes with no quote after them stand for themselves, so C:\a keeps its single
          // one.
          argument.append(count, L'\\');
        }
        continue;
      }
      if (c == L'"') {
        if (inQuotes && at + 1 < line.size() && line[at + 1] == L'"') {
          ADD_FAILURE() << "doubled quote inside quotes at " << at;
        }
        // A quote only switches the state and adds no character, so blanks up to the next switch
        // belong to the argument.
        inQuotes = !inQuotes;
        ++at;
        continue;
      }
      argument += c;
      ++at;
    }
    parts.push_back(argument);
  }
  return parts;
}

TEST(windowsCommandLine, splitsBackIntoTheSameProgramAndArguments) {
  // The blanks force this path into quotes; unquoted, the name would end after "C:\Program".
  const std::wstring program = L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";
  std::vector<std::wstring> arguments;
  for (const auto& c : quotingCases) arguments.push_back(c.argument);
  // Neighbours matter: an empty argument or a trailing backslash next to another argument.
  arguments.push_back(L"");
  arguments.push_back(L"last\\");

  auto parts = splitWindowsCommandLine(windowsCommandLine(program, arguments));

  // Must hold before the loop indexes parts: the 14 table rows, the two added arguments and the
  // program make 17.
  ASSERT_EQ(parts.size(), arguments.size() + 1);
  EXPECT_EQ(parts[0], program);
  for (std::size_t i = 0; i < arguments.size(); ++i)
    EXPECT_EQ(parts[i + 1], arguments[i]) << "argument " << i;
}

}  // namespace
}  // namespace kestro
