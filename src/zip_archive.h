// ZIP archives through libzip: reading entries of a JAR or a downloaded archive with a size
// limit, and writing small archives in memory (JARs the launcher generates).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

struct zip;

namespace kestro {

// An open archive. One thread at a time: libzip keeps per-archive state while reading.
class zipArchive {
 public:
  static result<zipArchive> openFile(const std::filesystem::path& file);
  // Takes the bytes over; the archive reads them in place.
  static result<zipArchive> openBytes(std::string bytes);

  zipArchive(zipArchive&&) noexcept;
  zipArchive& operator=(zipArchive&&) noexcept;
  ~zipArchive();

  // Every entry name in the order of the central directory, folders ("a/") included.
  std::vector<std::string> entryNames() const;

  // The whole content of one entry. An entry that would give more than limit bytes is refused
  // with tooLargeText; a missing entry fails with errorKind::notFound; a damaged entry (a CRC
  // that does not match, say) fails with libzip's text.
  result<std::string> readEntry(std::string_view name, std::uint64_t limit,
                                std::string_view tooLargeText = "archive entry is too large");

 private:
  struct closer {
    void operator()(::zip* archive) const;
  };
  zipArchive() = default;

  std::unique_ptr<std::string> bytes_;  // what an archive opened from memory reads
  std::unique_ptr<::zip, closer> archive_;
  std::string where_;  // the file path or "archive in memory", for messages
};

struct zipEntry {
  std::string name;  // slash-separated, as stored
  std::string bytes;
};

// A ZIP archive of the entries in the given order, each compressed with Deflate. The same
// entries always give the same bytes: every entry carries one fixed modification time.
result<std::string> writeZip(std::span<const zipEntry> entries);

}  // namespace kestro
