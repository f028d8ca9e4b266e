#include "base/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <limits>

#include "base/files.h"
#include "base/utf8_path.h"

namespace kestro {
namespace {

std::string codeText(int code) {
  zip_error_t failure;
  zip_error_init_with_code(&failure, code);
  std::string text = zip_error_strerror(&failure);
  zip_error_fini(&failure);
  return text;
}

std::string errorText(zip_error_t* failure) {
  std::string text = zip_error_strerror(failure);
  zip_error_fini(failure);
  return text;
}

errorKind kindOf(int code) { return code == ZIP_ER_NOENT ? errorKind::notFound : errorKind::other; }

}  // namespace

void zipArchive::closer::operator()(::zip* archive) const {
  // Read-only: nothing to write back, so discarding is closing.
  zip_discard(archive);
}

zipArchive::zipArchive(zipArchive&&) noexcept = default;
zipArchive& zipArchive::operator=(zipArchive&&) noexcept = default;
zipArchive::~zipArchive() = default;

result<zipArchive> zipArchive::openFile(const std::filesystem::path& file) {
  zipArchive opened;
  opened.where_ = utf8Path(file);
  // libzip opens an empty file as an archive without entries; for us it is a broken download.
  std::error_code sizeError;
  if (std::filesystem::file_size(file, sizeError) == 0 && !sizeError)
    return fail("open " + opened.where_ + ": " + codeText(ZIP_ER_NOZIP));
  // Opened by the file layer, so that a pipe or device at the name is refused instead of
  // blocking; libzip reads the stream and closes it with its source.
  auto stream = openForReading(file);
  if (!stream) return fail(stream.error());
  zip_error_t failure;
  zip_error_init(&failure);
  zip_source_t* source = zip_source_filep_create(stream->get(), 0, -1, &failure);
  if (!source) return fail("open " + opened.where_ + ": " + errorText(&failure));
  (void)stream->release();  // the source owns it now
  opened.archive_.reset(zip_open_from_source(source, ZIP_RDONLY, &failure));
  if (!opened.archive_) {
    zip_source_free(source);
    const int code = zip_error_code_zip(&failure);
    return fail("open " + opened.where_ + ": " + errorText(&failure), kindOf(code));
  }
  zip_error_fini(&failure);
  return opened;
}

result<zipArchive> zipArchive::openBytes(std::string bytes) {
  // Held behind a pointer so that moving the archive leaves the buffer libzip reads in place.
  auto held = std::make_unique<std::string>(std::move(bytes));
  auto opened = openView(*held);
  if (opened) opened->bytes_ = std::move(held);
  return opened;
}

result<zipArchive> zipArchive::openView(std::string_view bytes) {
  zipArchive opened;
  opened.where_ = "archive in memory";
  if (bytes.empty()) return fail("open " + opened.where_ + ": " + codeText(ZIP_ER_NOZIP));
  zip_error_t failure;
  zip_error_init(&failure);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &failure);
  if (!source) return fail("open " + opened.where_ + ": " + errorText(&failure));
  opened.archive_.reset(zip_open_from_source(source, ZIP_RDONLY, &failure));
  if (!opened.archive_) {
    zip_source_free(source);
    return fail("open " + opened.where_ + ": " + errorText(&failure));
  }
  zip_error_fini(&failure);
  return opened;
}

std::vector<std::string> zipArchive::entryNames() const {
  std::vector<std::string> names;
  zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
  for (zip_int64_t index = 0; index < count; ++index)
    if (const char* name = zip_get_name(archive_.get(), static_cast<zip_uint64_t>(index), 0))
      names.emplace_back(name);
  return names;
}

std::vector<zipEntryInfo> zipArchive::entries() const {
  std::vector<zipEntryInfo> found;
  zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
  for (zip_int64_t at = 0; at < count; ++at) {
    auto index = static_cast<zip_uint64_t>(at);
    zip_stat_t stat;
    if (zip_stat_index(archive_.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) continue;
    zipEntryInfo entry;
    entry.index = index;
    entry.name = stat.name;
    entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    entry.regular = !entry.name.ends_with('/');
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (entry.regular &&
        zip_file_get_external_attributes(archive_.get(), index, 0, &system, &attributes) == 0) {
      // The low byte holds MS-DOS attributes for every maker; 0x10 marks a folder.
      if (attributes & 0x10) entry.regular = false;
      // Unix makers keep the file mode in the high half; a link or device there is no file to
      // unpack, whatever its name says. A zero mode means the maker recorded none.
      constexpr zip_uint32_t typeMask = 0170000, regularType = 0100000;
      zip_uint32_t type = (attributes >> 16) & typeMask;
      if (system == ZIP_OPSYS_UNIX && type != 0 && type != regularType) entry.regular = false;
    }
    found.push_back(std::move(entry));
  }
  return found;
}

result<std::string> zipArchive::readEntry(std::string_view name, std::uint64_t limit,
                                          std::string_view tooLargeText) {
  std::string key(name);
  zip_int64_t index = zip_name_locate(archive_.get(), key.c_str(), 0);
  if (index < 0)
    return fail("read " + key + " from " + where_ + ": " + zip_strerror(archive_.get()), errorKind::notFound);
  return readEntryAt(static_cast<std::uint64_t>(index), limit, tooLargeText);
}

result<std::string> zipArchive::readEntryAt(std::uint64_t index, std::uint64_t limit,
                                            std::string_view tooLargeText) {
  const char* stored = zip_get_name(archive_.get(), index, 0);
  std::string key = stored ? stored : "entry " + std::to_string(index);
  auto readError = [&](const std::string& text, errorKind kind = errorKind::other) {
    return fail("read " + key + " from " + where_ + ": " + text, kind);
  };
  if (!stored) return readError(zip_strerror(archive_.get()), errorKind::notFound);

  // One byte past the limit is enough to know the entry is too large; the header's size is only
  // a hint, since a damaged or hostile archive may state anything there.
  std::uint64_t wanted = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  std::string bytes;
  zip_stat_t stat;
  if (zip_stat_index(archive_.get(), index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>({stat.size, wanted, 64ull << 20})));

  zip_file_t* entry = zip_fopen_index(archive_.get(), index, 0);
  if (!entry) return readError(zip_strerror(archive_.get()));
  char buffer[64 * 1024];
  // Reading on to the end of the entry is what makes libzip compare the CRC.
  while (true) {
    std::uint64_t room = std::min<std::uint64_t>(sizeof buffer, wanted - bytes.size());
    zip_int64_t got = zip_fread(entry, buffer, room);
    if (got < 0) {
      std::string text = zip_file_strerror(entry);
      zip_fclose(entry);
      return readError(text);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > limit) {
      zip_fclose(entry);
      return fail(std::string(tooLargeText), errorKind::tooLarge);
    }
  }
  if (int code = zip_fclose(entry); code != 0) return readError(codeText(code));
  return bytes;
}

namespace {

std::uint32_t readLittle(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// libzip keeps entry times as time_t and turns them back into MS-DOS fields on writing, where
// a zero date cannot survive the trip; so "no modification time" is written over the finished
// archive: the time and date of every central directory record and of the local header it
// points to. Only archives as writeZip makes them are expected (no comment, no ZIP64).
status clearEntryDates(std::string& bytes) {
  const error unexpected = makeError("write archive: unexpected layout");
  constexpr std::size_t endRecordSize = 22, centralSize = 46, localSize = 30;
  if (bytes.size() < endRecordSize) return fail(unexpected);
  std::size_t end = bytes.size() - endRecordSize;
  if (readLittle(bytes, end, 4) != 0x06054b50) return fail(unexpected);
  std::uint32_t count = readLittle(bytes, end + 10, 2);
  std::size_t at = readLittle(bytes, end + 16, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + centralSize > end || readLittle(bytes, at, 4) != 0x02014b50) return fail(unexpected);
    std::size_t local = readLittle(bytes, at + 42, 4);
    if (local + localSize > end || readLittle(bytes, local, 4) != 0x04034b50) return fail(unexpected);
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 12), 4, '\0');
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(local + 10), 4, '\0');
    at += centralSize + readLittle(bytes, at + 28, 2) + readLittle(bytes, at + 30, 2) +
          readLittle(bytes, at + 32, 2);
  }
  return ok;
}

}  // namespace

result<std::string> writeZip(std::span<const zipEntry> entries, zipDates dates) {
  // libzip writes nothing at all for an archive without entries; an empty ZIP is its end of
  // central directory record alone.
  if (entries.empty()) return std::string("PK\x05\x06", 4) + std::string(18, '\0');

  zip_error_t failure;
  zip_error_init(&failure);
  zip_source_t* output = zip_source_buffer_create(nullptr, 0, 0, &failure);
  if (!output) return fail("create archive: " + errorText(&failure));
  zip_t* archive = zip_open_from_source(output, ZIP_TRUNCATE, &failure);
  if (!archive) {
    zip_source_free(output);
    return fail("create archive: " + errorText(&failure));
  }
  zip_error_fini(&failure);
  // Our own reference keeps the written bytes readable after zip_close.
  zip_source_keep(output);
  auto abandon = [&](std::string text) {
    zip_discard(archive);
    zip_source_free(output);
    return fail(std::move(text));
  };

  // 2000-01-01 00:00 in MS-DOS form, for every entry: the bytes then depend on the entries only.
  constexpr zip_uint16_t fixedDate = ((2000 - 1980) << 9) | (1 << 5) | 1;
  constexpr zip_uint16_t fixedTime = 0;
  for (const zipEntry& entry : entries) {
    // The entries outlive zip_close, which is when libzip reads them.
    zip_source_t* content = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    if (!content) return abandon("add " + entry.name + ": " + zip_strerror(archive));
    zip_int64_t index = zip_file_add(archive, entry.name.c_str(), content, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(content);
      return abandon("add " + entry.name + ": " + zip_strerror(archive));
    }
    auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_dostime(archive, at, fixedTime, fixedDate, 0) != 0)
      return abandon("add " + entry.name + ": " + zip_strerror(archive));
  }
  if (zip_close(archive) != 0) return abandon(std::string("write archive: ") + zip_strerror(archive));

  std::string bytes;
  zip_stat_t stat;
  if (zip_source_open(output) != 0) {
    std::string text = zip_error_strerror(zip_source_error(output));
    zip_source_free(output);
    return fail("write archive: " + text);
  }
  if (zip_source_stat(output, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
    bytes.reserve(static_cast<std::size_t>(stat.size));
  char buffer[64 * 1024];
  zip_int64_t got = 0;
  while ((got = zip_source_read(output, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(got));
  std::string text = got < 0 ? zip_error_strerror(zip_source_error(output)) : "";
  zip_source_close(output);
  zip_source_free(output);
  if (got < 0) return fail("write archive: " + text);
  if (dates == zipDates::none) {
    if (auto cleared = clearEntryDates(bytes); !cleared) return fail(cleared.error());
  }
  return bytes;
}

}  // namespace kestro
