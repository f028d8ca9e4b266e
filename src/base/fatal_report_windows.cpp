// The fatal message box: a windowless program has no other way to be heard before it ends.
#include "base/windows_api.h"

#include <climits>
#include <string>
#include <string_view>

#include "base/fatal_report.h"
#include "base/program.h"

namespace kestro {

namespace {

// Lenient conversion for text that is only shown: invalid bytes become U+FFFD.
std::wstring displayWideFromUTF8(std::string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  int size = static_cast<int>(text.size());
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
  return out;
}

}  // namespace

void reportFatal(const error& e) {
  std::wstring text = displayWideFromUTF8(e.text);
  std::wstring caption = displayWideFromUTF8(programTitle);
  // Nothing is left to do with the answer: the process ends after this either way.
  MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_ICONERROR | MB_OK);
}

}  // namespace kestro
