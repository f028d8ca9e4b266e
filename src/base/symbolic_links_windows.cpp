// Symbolic links through CreateSymbolicLinkW and the stored reparse data, so that a relative
// target stays relative as it does on POSIX.
#include "base/windows_api.h"
// The device control header below comes after windows.h, whose types it uses.
#include <winioctl.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/symbolic_links.h"
#include "base/utf8_path.h"
#include "base/windows_text.h"

namespace kestro {

namespace fs = std::filesystem;

status createSymbolicLink(const fs::path& target, const fs::path& link, bool directory) {
  // A target written with "/" makes a link that Windows accepts but never resolves, so it is
  // handed over with Windows' own separators.
  fs::path nativeTarget = target;
  nativeTarget.make_preferred();
  DWORD flags = directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  // With Developer Mode on, the unprivileged flag lets a player's ordinary account make links.
  // Windows before 10 1703 does not know the flag and refuses the whole call as an invalid
  // parameter; there only the link privilege helps, so the call is made again without it.
  if (CreateSymbolicLinkW(link.c_str(), nativeTarget.c_str(),
                          flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
    return ok;
  DWORD code = GetLastError();
  if (code == ERROR_INVALID_PARAMETER) {
    if (CreateSymbolicLinkW(link.c_str(), nativeTarget.c_str(), flags)) return ok;
    code = GetLastError();
  }
  return fail(win32FileError("symlink", link, code));
}

result<fs::path> readSymbolicLink(const fs::path& link) {
  auto failure = [&](DWORD code, std::string_view reason = {}) {
    if (reason.empty()) return fail(win32FileError("readlink", link, code));
    return fail(makeError("readlink " + utf8Path(link) + ": " + std::string(reason), win32ErrorKind(code)));
  };
  // The link itself is opened, never what it points to: asking the system for the final path
  // would resolve the link and turn a relative target into a full one, so the stored reparse
  // data is read instead. Sharing everything keeps the look from disturbing anyone.
  HANDLE handle =
      CreateFileW(link.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return failure(GetLastError());
  }
  std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  BOOL read = DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                              static_cast<DWORD>(data.size()), &size, nullptr);
  DWORD code = read ? ERROR_SUCCESS : GetLastError();
  CloseHandle(handle);
  if (!read) return failure(code);

  // A symbolic link's reparse data: the tag (4 bytes), the data length and a reserved word
  // (2 + 2), the substitute name's and the print name's offset and length in bytes (2 each,
  // counted from the name buffer), the flags (4), then the name buffer in UTF-16. Fields are
  // copied out rather than cast, since the buffer promises no alignment.
  constexpr std::size_t nameBufferAt = 20;
  auto field = [&]<class T>(std::size_t at, T& out) { std::memcpy(&out, data.data() + at, sizeof out); };
  std::uint32_t tag = 0;
  if (size >= sizeof tag) field(0, tag);
  // A junction or another program's reparse point is no symbolic link, as on POSIX.
  if (tag != IO_REPARSE_TAG_SYMLINK) return failure(ERROR_INVALID_PARAMETER, "not a symbolic link");
  if (size < nameBufferAt) return failure(ERROR_INVALID_REPARSE_DATA);
  auto name = [&](std::size_t offsetAt) -> std::optional<std::wstring> {
    std::uint16_t offset = 0, length = 0;
    field(offsetAt, offset);
    field(offsetAt + 2, length);
    if (offset % 2 != 0 || length % 2 != 0 || nameBufferAt + offset + length > size) return std::nullopt;
    std::wstring text(length / 2, L'\0');
    std::memcpy(text.data(), data.data() + nameBufferAt + offset, length);
    return text;
  };
  std::uint32_t linkFlags = 0;
  field(16, linkFlags);
  auto substitute = name(8);
  auto print = name(12);
  if (!substitute || !print) return failure(ERROR_INVALID_REPARSE_DATA);
  // A relative target is stored as it was given; it stays relative.
  if (linkFlags & SYMLINK_FLAG_RELATIVE) return fs::path(*substitute);
  // A full target is stored in the object manager's form ("\??\C:\x"); the print name is the
  // same path as people write it, and tools that leave it empty get the prefix taken off.
  if (!print->empty()) return fs::path(*print);
  std::wstring_view full = *substitute;
  if (full.starts_with(L"\\??\\UNC\\")) return fs::path(L"\\\\" + std::wstring(full.substr(8)));
  if (full.starts_with(L"\\??\\")) full.remove_prefix(4);
  return fs::path(std::wstring(full));
}

}  // namespace kestro
