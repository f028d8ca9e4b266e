// UTF-8 and UTF-16 both ways, and the system's words for its error codes.
#include "base/windows_api.h"

#include <climits>

#include "base/utf8_path.h"
#include "base/windows_text.h"

namespace kestro {

namespace fs = std::filesystem;

std::string utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  // Without WC_ERR_INVALID_CHARS an unpaired surrogate becomes U+FFFD instead of failing;
  // text coming back from the system is shown, never refused.
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
  if (length <= 0) return {};
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr,
                      nullptr);
  return out;
}

// The system's own text for a Win32 error code, in English when that is installed so that logs
// read the same everywhere, else in the system's language.
std::string systemErrorText(DWORD code) {
  constexpr DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t buffer[512];
  DWORD length = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buffer,
                                static_cast<DWORD>(std::size(buffer)), nullptr);
  if (length == 0)
    length = FormatMessageW(flags, nullptr, code, 0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  if (length == 0) return "winapi error #" + std::to_string(code);
  while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n')) --length;
  return utf8FromWide(std::wstring_view(buffer, length));
}

// Strict conversion for text that the system will act on: a NUL would silently cut the string
// short and a replaced byte would name another file, so both are errors.
result<std::wstring> wideFromUTF8(std::string_view text) {
  if (text.empty()) return std::wstring();
  if (text.find('\0') != std::string_view::npos) return fail("invalid argument");
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return fail("invalid argument");
  int size = static_cast<int>(text.size());
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return fail(systemErrorText(GetLastError()));
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), length) != length)
    return fail(systemErrorText(GetLastError()));
  return out;
}

errorKind win32ErrorKind(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return errorKind::notFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return errorKind::alreadyExists;
    default: return errorKind::other;
  }
}

// The system's own text for the code, which systemErrorText brings over from UTF-16 intact.
error win32FileError(std::string_view operation, const fs::path& path, DWORD code) {
  return makeError(std::string(operation) + " " + utf8Path(path) + ": " + systemErrorText(code),
                   win32ErrorKind(code));
}

}  // namespace kestro
