#include "base/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#include "base/digest.h"
#include "base/file_removal.h"
#include "base/file_streams.h"
#include "base/utf8_path.h"

namespace kestro {

namespace fs = std::filesystem;

status createPrivateDirectories(const fs::path& folder) {
  std::error_code code;
  if (fs::is_directory(folder, code)) return ok;
  // Create one level at a time so that every folder we make gets 0700, not only the last one.
  fs::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    if (auto made = createPrivateDirectories(parent); !made) return made;
  }
  if (!fs::create_directory(folder, code) && code) {
    std::error_code again;
    if (fs::is_directory(folder, again)) return ok;  // made by someone else in the meantime
    return fail(fileError("mkdir", folder, code));
  }
  if (code) return fail(fileError("mkdir", folder, code));
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, code);
  return ok;
}

result<readStream> openForReading(const fs::path& file) {
  auto opened = openRegularFile(file);
  if (!opened) return fail(opened.error());
  return readStream(*opened);
}

result<std::size_t> readSome(std::FILE* stream, std::span<char> buffer, const fs::path& file) {
  errno = 0;
  std::size_t got = std::fread(buffer.data(), 1, buffer.size(), stream);
  if (got == 0 && std::ferror(stream))
    return fail("read " + utf8Path(file) + ": " + std::generic_category().message(errno ? errno : EIO));
  return got;
}

result<std::string> readFile(const fs::path& file, std::uint64_t limit, std::string_view tooLargeText) {
  auto stream = openForReading(file);
  if (!stream) return fail(stream.error());
  std::string bytes;
  char buffer[32 * 1024];
  for (;;) {
    auto got = readSome(stream->get(), buffer, file);
    if (!got) return fail(got.error());
    if (*got == 0) return bytes;
    bytes.append(buffer, *got);
    // Reading limit + 1 bytes is enough to know the file is too large.
    if (bytes.size() > limit) return fail(std::string(tooLargeText), errorKind::tooLarge);
  }
}

namespace {

// Numbers for temporary names. Each thread has its own generator, so no lock is needed. If the
// system's random bytes fail, the seed rests on random_device alone. A repeated number does no
// harm, because creation is exclusive and tries another.
std::uint64_t randomNumber() {
  static thread_local std::mt19937_64 generator = [] {
    std::uint64_t seed = 0;
    if (auto bytes = randomBytes(sizeof seed))
      std::copy_n(bytes->data(), sizeof seed, reinterpret_cast<char*>(&seed));
    return std::mt19937_64(seed ^ static_cast<std::uint64_t>(std::random_device{}()));
  }();
  return generator();
}

}  // namespace

result<temporaryFile> createTemporaryFile(const fs::path& folder, std::string_view prefix) {
  // The folder is looked at only when the file cannot be made: an install creates thousands of
  // files in folders that mostly exist, and looking first cost each of them a lookup. A folder
  // that cannot be made gives its own error, as it did when it was made first.
  bool folderMade = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = folder / (std::string(prefix) + std::to_string(randomNumber()));
    auto created = createExclusivePrivateFile(candidate);
    if (created) return temporaryFile{std::move(candidate), *created};
    if (created.error().is(errorKind::alreadyExists)) continue;
    if (folderMade) return fail(created.error());
    if (auto made = createPrivateDirectories(folder); !made) return fail(made.error());
    folderMade = true;
  }
  return fail(
      fileError("create", folder / std::string(prefix), std::make_error_code(std::errc::file_exists)));
}

// Unlike createTemporaryFile, this does not make the parent: a missing one is an error.
result<fs::path> createTemporaryFolder(const fs::path& folder, std::string_view prefix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = folder / (std::string(prefix) + std::to_string(randomNumber()));
    std::error_code code;
    // An existing directory gives false without an error code, which leads to the next number.
    if (fs::create_directory(candidate, code)) {
      fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, code);
      return candidate;
    }
    if (code) return fail(fileError("mkdir", candidate, code));
  }
  return fail(fileError("mkdir", folder / std::string(prefix), std::make_error_code(std::errc::file_exists)));
}

namespace {

// True when name is one createTemporaryFile makes with prefix: the prefix and a decimal number,
// nothing else (".kestro-123", never ".kestro-natives" or ".kestro-install.json").
bool isTemporaryName(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return false;
  std::string_view number = name.substr(prefix.size());
  // createTemporaryFile numbers its files with a 64-bit value: at most 20 digits.
  return !number.empty() && number.size() <= 20 &&
         std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Best effort: a folder that cannot be listed ends the walk quietly, and a file whose type or time
// cannot be read is kept.
void removeStaleTemporaries(const fs::path& folder, std::span<const std::string_view> prefixes,
                            fs::file_time_type cutoff) {
  std::error_code code;
  fs::directory_iterator walk(folder, code);
  std::vector<fs::path> stale;
  for (; !code && walk != fs::directory_iterator(); walk.increment(code)) {
    const fs::directory_entry& entry = *walk;
    const std::string name = utf8Path(entry.path().filename());
    if (std::ranges::none_of(prefixes,
                             [&](std::string_view prefix) { return isTemporaryName(name, prefix); }))
      continue;
    std::error_code entryCode;
    // symlink_status does not follow links, so a link with a matching name is left alone.
    if (entry.symlink_status(entryCode).type() != fs::file_type::regular || entryCode) continue;
    auto written = entry.last_write_time(entryCode);
    // Files written at or after the cutoff stay, as another writer may still be using them.
    if (!entryCode && written < cutoff) stale.push_back(entry.path());
  }
  // Removed after the walk, so the folder does not change under the iterator.
  for (const auto& file : stale) (void)removeFile(file);
}

// Writes the new content beside the target and renames it into place last, so a failure before
// that step leaves the old file as it was. Using the target's own folder keeps the rename on one
// volume.
status atomicWrite(const fs::path& file, std::string_view bytes) {
  fs::path folder = file.parent_path();
  // A bare file name has an empty parent, which here means the current folder.
  if (folder.empty()) folder = ".";
  auto created = createTemporaryFile(folder, atomicWritePrefix);
  if (!created) return fail(created.error());
  fs::path temporary = created->path;
  std::FILE* handle = created->handle;

  // Captures handle by reference, so it closes the stream only while this function still holds it
  // open.
  auto abandon = [&](error e) -> status {
    if (handle) std::fclose(handle);
    (void)removeFile(temporary);  // a leftover costs only space; e is what the caller needs
    return fail(std::move(e));
  };
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), handle) != bytes.size())
    return abandon(makeError("write " + utf8Path(temporary) + ": " + std::generic_category().message(errno)));
  // Before the rename, so that the target's name is not given to content still waiting in buffers.
  if (auto synced = syncFile(handle); !synced) return abandon(synced.error());
  std::FILE* closing = handle;
  // fclose ends the stream even when it fails; clearing the handle first keeps abandon from
  // closing it twice.
  handle = nullptr;
  if (std::fclose(closing) != 0)
    return abandon(makeError("close " + utf8Path(temporary) + ": " + std::generic_category().message(errno)));
  if (auto renamed = replaceFile(temporary, file); !renamed) return abandon(renamed.error());
  return ok;
}

// Neither flushes nor closes the stream, so buffered bytes may still fail later. The path serves
// only the error text.
status writeAll(std::FILE* handle, std::string_view bytes, const fs::path& file) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), handle) != bytes.size())
    return fail("write " + utf8Path(file) + ": " + std::generic_category().message(errno));
  return ok;
}

// The callback writes to the stream but must not close it, as that happens here. An existing file
// is never touched: creation fails before the removal below can be reached.
status createNewFile(const fs::path& file, const std::function<status(std::FILE*)>& write) {
  auto created = createExclusivePrivateFile(file);
  if (!created) return fail(created.error());
  auto written = write(*created);
  // Closing flushes what the stream still buffers, so a full disk may only show here.
  std::optional<error> closeFailure;
  if (std::fclose(*created) != 0)
    closeFailure = makeError("close " + utf8Path(file) + ": " + std::generic_category().message(errno));
  if (written && !closeFailure) return ok;
  (void)removeFile(file);
  if (!written && closeFailure) return fail(joinErrors(written.error(), *closeFailure));
  return fail(written ? *closeFailure : written.error());
}

// Reports the entry itself, so a symbolic link is a link even when its target is gone.
result<fs::file_type> entryType(const fs::path& path) {
  std::error_code code;
  auto found = fs::symlink_status(path, code);
  // Tested before the code, because a missing entry may come with or without one; either way it
  // must be an error.
  if (found.type() == fs::file_type::not_found)
    return fail(
        fileError("lstat", path, code ? code : std::make_error_code(std::errc::no_such_file_or_directory)));
  if (code) return fail(fileError("lstat", path, code));
  return found.type();
}

namespace {

// Splits at both kinds of slash and keeps empty elements: "a//b" gives "a", "" and "b", and an
// empty path gives one empty element. The views point into the caller's text.
std::vector<std::string_view> splitElements(std::string_view path) {
  std::vector<std::string_view> elements;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      elements.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return elements;
}

// Ignores case and cuts at the first dot: "com1.tar.gz" becomes "COM1" and is reserved, while
// "COM10" and "COM0" are not.
bool isReservedDeviceName(std::string_view element) {
  // Windows treats a device name as reserved even with an extension or trailing spaces ("nul.txt").
  std::string base(element.substr(0, element.find('.')));
  while (!base.empty() && (base.back() == ' ')) base.pop_back();
  std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return std::toupper(c); });
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
      base == "CONOUT$")
    return true;
  if (base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
      base[3] <= '9')
    return true;
  return false;
}

// The cleaned form of a relative path with "/" separators: "." elements dropped and each
// element followed by ".." removed together with it; "." when nothing is left.
std::string cleanRelativePath(std::string_view path) {
  std::vector<std::string_view> kept;
  for (auto element : splitElements(path)) {
    if (element.empty() || element == ".") continue;
    if (element == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
      continue;
    }
    kept.push_back(element);
  }
  if (kept.empty()) return ".";
  std::string out;
  for (auto element : kept) {
    if (!out.empty()) out += '/';
    out += element;
  }
  return out;
}

}  // namespace

bool isLocalPath(std::string_view path) {
  if (path.empty()) return false;
  if (path.front() == '/' || path.front() == '\\') return false;  // rooted, or a UNC prefix
  // A drive letter ("C:", "C:name") makes the path refer to another volume's current folder.
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return false;
  if (path.find(':') != std::string_view::npos) return false;  // alternate data streams and the like
  // Depth below the starting folder must never go negative, even briefly: "a/../b" passes, but
  // "a/../../b" reaches -1 and fails although more names follow.
  int depth = 0;
  for (auto element : splitElements(path)) {
    if (isReservedDeviceName(element)) return false;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (--depth < 0) return false;
    } else {
      ++depth;
    }
  }
  return true;
}

// Stricter than isLocalPath: only forward slashes are accepted, and any ".." is refused even if it
// stays inside the root. Links on disk are not examined.
result<fs::path> safeChild(const fs::path& root, std::string_view relative) {
  constexpr std::string_view unsupported = "공식 파일 목록에 지원하지 않는 경로가 있습니다.";
  // The explicit length of 3 makes the NUL character part of the searched set; without it the view
  // would end before the NUL.
  if (relative.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos ||
      !isLocalPath(relative))
    return fail(std::string(unsupported));
  std::string cleaned = cleanRelativePath(relative);
  // Reached by "." and also by "a/..", which cancels out to nothing. An empty string has already
  // failed above.
  if (cleaned == ".") return fail("파일 경로가 비어 있습니다.");
  // Looks at the text as given, since cleaning has already removed the ".." from a path such as
  // "a/../b".
  for (auto element : splitElements(relative))
    if (element == "..") return fail("파일 경로가 다운로드 폴더 밖을 가리킵니다.");
  return root / pathFromUTF8(cleaned);
}

}  // namespace kestro
