// The file layer every unit writes through: whole-file reads with a byte limit, JSON files,
// atomic replacement, private folders, and safeChild for relative paths from outside data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.h"
#include "base/json.h"

namespace kestro {

// Creates a folder and its missing parents with mode 0700.
status createPrivateDirectories(const std::filesystem::path& folder);

// A file open for reading, closed when it goes.
struct closeStream {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using readStream = std::unique_ptr<std::FILE, closeStream>;

// The one way a file of the data or game folder is opened for reading: only a regular file
// opens, so a pipe, a device or a folder left at its name fails at once (kind notAFile) instead
// of blocking the launcher; see openRegularFile.
result<readStream> openForReading(const std::filesystem::path& file);

// Reads up to buffer's size bytes from an open file; 0 at its end. file names it in the error.
result<std::size_t> readSome(std::FILE* stream, std::span<char> buffer, const std::filesystem::path& file);

// Reads a whole file; a file of more than limit bytes is refused with tooLargeText (kind
// tooLarge). Anything but a regular file is refused as openForReading refuses it.
result<std::string> readFile(const std::filesystem::path& file, std::uint64_t limit = 64ull << 20,
                             std::string_view tooLargeText = "file is too large");

// A new private file (mode 0600) named prefix + a random number in folder, which is created
// first (0700) when missing; a name already taken is retried with another number.
struct temporaryFile {
  std::filesystem::path path;
  std::FILE* handle = nullptr;
};
result<temporaryFile> createTemporaryFile(const std::filesystem::path& folder, std::string_view prefix);

// A new private folder (mode 0700) named prefix + a random number inside folder, which must
// exist: a place to assemble a tree that is then moved into place by one rename.
result<std::filesystem::path> createTemporaryFolder(const std::filesystem::path& folder,
                                                    std::string_view prefix);

// What the name of a temporary file begins with before its number: atomicWrite's own, and the
// prefix given to createTemporaryFile by the units that stream into a file of their own.
inline constexpr std::string_view atomicWritePrefix = ".kestro-";

// Removes the temporary files a process that was killed while writing left in folder: plain
// files (no folder, no link) named by isTemporaryName with one of the prefixes and last written
// before cutoff. Anything else is never touched. Best effort: a missing folder has nothing to
// remove, and a leftover that cannot be removed only costs space, so nothing is reported.
void removeStaleTemporaries(const std::filesystem::path& folder, std::span<const std::string_view> prefixes,
                            std::filesystem::file_time_type cutoff);

// Replaces the file's content atomically: a temporary ".kestro-<random>" file in the same
// folder (mode 0600), written, synced, closed and renamed over the target. On any failure the
// temporary file is removed and the previous content of the target stays as it was.
status atomicWrite(const std::filesystem::path& file, std::string_view bytes);

// Creates a file that must not exist yet (mode 0600) and fills it through write. Anything already
// at the path fails with kind alreadyExists and stays as it was. When writing or closing fails,
// the new file is removed and both failures are returned together: no half-written file stays.
status createNewFile(const std::filesystem::path& file, const std::function<status(std::FILE*)>& write);

// Writes all bytes to an open file.
status writeAll(std::FILE* handle, std::string_view bytes, const std::filesystem::path& file);

// What stands at a path, without following a link there; nothing there fails with kind notFound.
result<std::filesystem::file_type> entryType(const std::filesystem::path& path);

// Reads and decodes a JSON file.
template <class T>
status readJSON(const std::filesystem::path& file, T& out) {
  auto bytes = readFile(file);
  if (!bytes) return std::unexpected(bytes.error());
  return decodeJSON(*bytes, out);
}

// Encodes a value as two-space indented JSON with one final line feed, written atomically. A
// raw value keeps the text of everything in it but its layout.
template <class T>
status writeJSON(const std::filesystem::path& file, const T& value) {
  if constexpr (std::is_same_v<T, rawJSON>)
    return atomicWrite(file, encodeFile(value));
  else
    return atomicWrite(file, encodeFile(toJSON(value)));
}

// Judges a slash- or backslash-separated relative path by Windows rules, on every platform: not
// empty, not absolute or rooted, no drive or UNC prefix, no reserved device name element, not
// climbing above its start once cleaned.
bool isLocalPath(std::string_view path);

// Turns a slash-separated relative path from a downloaded list into a path under root, or
// refuses it.
result<std::filesystem::path> safeChild(const std::filesystem::path& root, std::string_view relative);

}  // namespace kestro
