// UTF-8 text helpers for names the user types.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

// The code points of a UTF-8 text; an invalid byte counts as U+FFFD.
std::vector<char32_t> codePoints(std::string_view text);

// Leading and trailing white space removed, Unicode spaces included (U+3000 among them).
std::string trimSpace(std::string_view text);

bool isUnicodeSpace(char32_t c);

}  // namespace kestro
