// The process environment as each system keeps it.
#pragma once

#include <string>

namespace kestro {

#ifdef _WIN32
// The value of an environment variable, "" when it is not set.
std::wstring environmentVariable(const wchar_t* name);
#else
// The value of an environment variable as its bytes, "" when it is not set.
std::string environmentVariable(const char* name);
#endif

}  // namespace kestro
