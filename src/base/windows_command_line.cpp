#include "base/windows_command_line.h"

namespace kestro {

std::wstring quoteWindowsArgument(std::wstring_view argument) {
  // Newline and vertical tab are not separators for the parser, but some programs split on any
  // white space; quoting them costs nothing.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
    return std::wstring(argument);

  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them; before a quote, each one needs a
    // partner and the quote needs one more to become a literal quote.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    quoted.push_back(c);
    backslashes = 0;
  }
  // The closing quote must stay a delimiter, so trailing backslashes are doubled as well.
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

std::wstring windowsCommandLine(std::wstring_view program, const std::vector<std::wstring>& arguments) {
  // The program name is split by simpler rules than the arguments: a leading quote runs to the
  // next quote, with no escapes. A Windows file name cannot hold a quote, so plain quotes
  // around it are always right, and they keep a path with spaces in one piece.
  std::wstring line = L"\"";
  line += program;
  line += L'"';
  for (const auto& argument : arguments) {
    line += L' ';
    line += quoteWindowsArgument(argument);
  }
  return line;
}

}  // namespace kestro
