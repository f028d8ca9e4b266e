#include "zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <limits>

#include "utf8_path.h"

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
  int code = 0;
  // libzip takes UTF-8 file names on Windows too.
  opened.archive_.reset(zip_open(opened.where_.c_str(), ZIP_RDONLY, &code));
  if (!opened.archive_) return fail("open " + opened.where_ + ": " + codeText(code), kindOf(code));
  return opened;
}

result<zipArchive> zipArchive::openBytes(std::string bytes) {
  zipArchive opened;
  opened.where_ = "archive in memory";
  if (bytes.empty()) return fail("open " + opened.where_ + ": " + codeText(ZIP_ER_NOZIP));
  // Held behind a pointer so that moving the archive leaves the buffer libzip reads in place.
  opened.bytes_ = std::make_unique<std::string>(std::move(bytes));
  zip_error_t failure;
  zip_error_init(&failure);
  zip_source_t* source = zip_source_buffer_create(opened.bytes_->data(), opened.bytes_->size(), 0, &failure);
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
    if (const char* name = zip_get_name(archive_.get(), static_cast<zip_uint64_t>(index), 0)) names.emplace_back(name);
  return names;
}

result<std::string> zipArchive::readEntry(std::string_view name, std::uint64_t limit, std::string_view tooLargeText) {
  std::string key(name);
  auto readError = [&](std::string text, errorKind kind = errorKind::other) {
    return fail("read " + key + " from " + where_ + ": " + text, kind);
  };
  zip_int64_t index = zip_name_locate(archive_.get(), key.c_str(), 0);
  if (index < 0) return readError(zip_strerror(archive_.get()), errorKind::notFound);

  // One byte past the limit is enough to know the entry is too large; the header's size is only
  // a hint, since a damaged or hostile archive may state anything there.
  std::uint64_t wanted = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  std::string bytes;
  zip_stat_t stat;
  if (zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
      (stat.valid & ZIP_STAT_SIZE))
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>({stat.size, wanted, 64ull << 20})));

  zip_file_t* entry = zip_fopen_index(archive_.get(), static_cast<zip_uint64_t>(index), 0);
  if (!entry) return readError(zip_strerror(archive_.get()));
  char buffer[64 * 1024];
  // Reading on to the end of the entry is what makes libzip compare the CRC.
  while (true) {
    std::uint64_t room = std::min<std::uint64_t>(sizeof buffer, wanted - bytes.size());
    zip_int64_t got = zip_fread(entry, buffer, room);
    if (got < 0) {
      std::string text = zip_file_strerror(entry);
      zip_fclose(entry);
      return readError(std::move(text));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > limit) {
      zip_fclose(entry);
      return fail(std::string(tooLargeText));
    }
  }
  if (int code = zip_fclose(entry); code != 0) return readError(codeText(code));
  return bytes;
}

result<std::string> writeZip(std::span<const zipEntry> entries) {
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
  while ((got = zip_source_read(output, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
  std::string text = got < 0 ? zip_error_strerror(zip_source_error(output)) : "";
  zip_source_close(output);
  zip_source_free(output);
  if (got < 0) return fail("write archive: " + text);
  return bytes;
}

}  // namespace kestro
