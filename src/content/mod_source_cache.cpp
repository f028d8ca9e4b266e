#include "content/mod_source_cache.h"

#include <algorithm>
#include <array>

#include "base/digest.h"
#include "base/files.h"
#include "base/text.h"
#include "base/utf8_path.h"

namespace kestro {

namespace {

// File systems keep write times to 100 ns (NTFS), 1 ns (ext4) or 2 s (FAT): a stamp read this
// long after the file's last write is safe on all of them.
constexpr std::int64_t stampMargin = std::int64_t{2'000'000'000};

}  // namespace

namespace fs = std::filesystem;

namespace {

// The digest of a whole file, read in pieces so that a large mod never sits in memory at once.
result<std::string> fileSHA512(const fs::path& file) {
  auto stream = openForReading(file);
  if (!stream) return fail(stream.error());
  hasher digest(digestAlgorithm::sha512);
  std::array<char, 1 << 16> buffer;
  for (;;) {
    auto got = readSome(stream->get(), buffer, file);
    if (!got) return fail(got.error());
    if (*got == 0) break;
    digest.update(std::string_view(buffer.data(), *got));
  }
  return digest.finishHex();
}

// The name without a trailing ".disabled" in any letter case.
std::string_view switchedOn(std::string_view name) {
  constexpr std::string_view suffix = ".disabled";
  if (name.size() > suffix.size() && lowerASCII(name.substr(name.size() - suffix.size())) == suffix)
    return name.substr(0, name.size() - suffix.size());
  return name;
}

// A stamp taken under one name still speaks for the file under the other: switching a mod on or
// off renames it and keeps its bytes and its time of last change.
bool sameFile(std::string_view stamped, std::string_view name) {
  return stamped == name || switchedOn(stamped) == switchedOn(name);
}

}  // namespace

sourceCache readSourceCache(const dataPaths& paths) {
  sourceCache cache;
  if (auto read = readJSON(paths.modSourcesFile(), cache); !read) return {};
  return cache;
}

status writeSourceCache(const dataPaths& paths, const sourceCache& cache) {
  return writeJSON(paths.modSourcesFile(), cache);
}

std::string sourceFolderKey(const dataPaths& paths, const fs::path& folder) {
  const std::u8string text = folder.lexically_relative(paths.root).generic_u8string();
  return std::string(text.begin(), text.end());
}

result<std::map<std::string, fileStamp>> stampFiles(const fs::path& folder,
                                                    const std::vector<std::string>& names,
                                                    const std::map<std::string, fileStamp>& stamps,
                                                    bool readChanged) {
  std::map<std::string, fileStamp> fresh;
  for (const auto& name : names) {
    const fs::path file = folder / pathFromUTF8(name);
    std::error_code code;
    auto type = fs::symlink_status(file, code).type();
    if (code || type != fs::file_type::regular) continue;
    fileStamp stamp;
    stamp.Size = fs::file_size(file, code);
    if (code) return fail(fileError("stat", file, code));
    auto modified = fs::last_write_time(file, code);
    if (code) return fail(fileError("stat", file, code));
    stamp.Modified =
        std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    auto known = std::find_if(stamps.begin(), stamps.end(), [&](const auto& entry) {
      return sameFile(entry.first, name) && entry.second.Size == stamp.Size &&
             entry.second.Modified == stamp.Modified && !entry.second.SHA512.empty();
    });
    // A stamp read while the file was still within the clock's granularity of its last write
    // cannot tell that write from a later one of the same size in the same tick (a file put back
    // at once under its name): such a file is read again, also by a listing, until a stamp taken
    // later vouches for it.
    const bool racy = known != stamps.end() && known->second.Stamped - known->second.Modified < stampMargin;
    if (known != stamps.end() && !racy) {
      stamp.SHA512 = known->second.SHA512;
      stamp.Stamped = known->second.Stamped;
    } else if (!readChanged && !racy) {
      continue;
    } else {
      const auto reading = fs::file_time_type::clock::now();
      auto digest = fileSHA512(file);
      if (!digest) return fail(digest.error());
      stamp.SHA512 = std::move(*digest);
      stamp.Stamped =
          std::chrono::duration_cast<std::chrono::nanoseconds>(reading.time_since_epoch()).count();
    }
    fresh[name] = std::move(stamp);
  }
  return fresh;
}

std::optional<std::optional<modSource>> cachedSource(const sourceCache& cache, const std::string& sha512,
                                                     timePoint now) {
  auto found = cache.Digests.find(sha512);
  if (found == cache.Digests.end()) return std::nullopt;
  if (found->second.Known) return std::optional<modSource>(found->second.Source);
  if (found->second.Checked + unknownSourceKeptFor <= now) return std::nullopt;
  return std::optional<modSource>();
}

}  // namespace kestro
