// Environment variables in UTF-16, as Windows keeps them: the C runtime's narrow copy would go
// through the ANSI code page.
#include "base/windows_api.h"

#include "base/environment.h"

namespace kestro {

std::wstring environmentVariable(const wchar_t* name) {
  std::wstring value;
  DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  // The variable may change between the two calls; the loop settles on a consistent read.
  while (needed > 0) {
    value.resize(needed);
    DWORD written = GetEnvironmentVariableW(name, value.data(), needed);
    if (written < needed) {
      value.resize(written);
      return value;
    }
    needed = written;
  }
  return {};
}

}  // namespace kestro
