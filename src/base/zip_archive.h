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

#include "base/error.h"

struct zip;

namespace kestro {

// One entry as the central directory records it.
struct zipEntryInfo {
  std::uint64_t index = 0;  // its place in the central directory
  std::string name;
  std::uint64_t size = 0;  // the recorded uncompressed size: only a claim, the data may differ
  bool regular = false;    // a file: not a folder ("a/"), a link or another special entry
};

// An open archive. One thread at a time: libzip keeps per-archive state while reading.
class zipArchive {
 public:
  static result<zipArchive> openFile(const std::filesystem::path& file);
  // Takes the bytes over; the archive reads them in place.
  static result<zipArchive> openBytes(std::string bytes);
  // Reads bytes that the caller keeps, unchanged, for as long as the archive is open: a large
  // download is looked into without a second copy of it.
  static result<zipArchive> openView(std::string_view bytes);

  zipArchive(zipArchive&&) noexcept;
  zipArchive& operator=(zipArchive&&) noexcept;
  ~zipArchive();

  // Every entry name in the order of the central directory, folders ("a/") included.
  std::vector<std::string> entryNames() const;
  // Every entry with what the central directory says of it, in its order.
  std::vector<zipEntryInfo> entries() const;

  // The whole content of one entry. An entry that would give more than limit bytes is refused
  // with tooLargeText (kind tooLarge); a missing entry fails with errorKind::notFound; a damaged entry (a CRC
  // that does not match, say) fails with libzip's text.
  result<std::string> readEntry(std::string_view name, std::uint64_t limit,
                                std::string_view tooLargeText = "archive entry is too large");
  // The same by the entry's place, for archives that may hold one name twice.
  result<std::string> readEntryAt(std::uint64_t index, std::uint64_t limit,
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

// How written entries are dated. Either way the same entries always give the same bytes.
enum class zipDates {
  fixed,  // 2000-01-01 00:00 on every entry
  none,   // no modification time: the MS-DOS time and date fields are zero
};

// A ZIP archive of the entries in the given order, each compressed with Deflate.
result<std::string> writeZip(std::span<const zipEntry> entries, zipDates dates = zipDates::fixed);

}  // namespace kestro
