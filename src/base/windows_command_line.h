// Building the one command-line string that CreateProcessW takes. Windows hands a program its
// arguments as a single string, and the program splits it again (CommandLineToArgvW and the C
// runtime follow the same rules), so every argument must be quoted to survive that split.
// Plain standard C++, so the rules are tested on every platform we build on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestro {

// Quotes one argument so that the Windows argument parser gives it back unchanged: left as it is
// when it is non-empty and holds no blank or quote; otherwise wrapped in quotes, with each quote
// escaped and the backslashes that precede a quote (or the closing quote) doubled.
std::wstring quoteWindowsArgument(std::wstring_view argument);

// The program followed by its quoted arguments, separated by single spaces.
std::wstring windowsCommandLine(std::wstring_view program, const std::vector<std::wstring>& arguments);

}  // namespace kestro
