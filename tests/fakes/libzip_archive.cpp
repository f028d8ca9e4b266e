/*
 * Builds a ZIP in a libzip memory buffer, lets the caller adjust each entry before anything is
 * written, then reads the finished bytes back.
 */
#include "fakes/libzip_archive.h"

#include <stdexcept>

namespace kestro {

std::string libzipArchive(const std::vector<zipEntry>& entries,
                          const std::function<void(zip_t* archive, zip_uint64_t index)>& adjust) {
  zip_error_t failure;
  zip_error_init(&failure);
  zip_source_t* output = zip_source_buffer_create(nullptr, 0, 0, &failure);
  zip_t* archive = zip_open_from_source(output, ZIP_TRUNCATE, &failure);
  if (!archive) throw std::runtime_error("libzip: cannot open an archive in memory");
  // zip_close gives up the archive's own reference to the buffer; this extra one keeps it readable
  // until zip_source_free below.
  zip_source_keep(output);
  for (const auto& entry : entries) {
    zip_int64_t index =
        zip_file_add(archive, entry.name.c_str(),
                     zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0), 0);
    adjust(archive, static_cast<zip_uint64_t>(index));
  }
  // Entry data is read only now, from the caller's strings, which were not copied.
  if (zip_close(archive) != 0) throw std::runtime_error("libzip: cannot write the archive");
  std::string bytes;
  zip_source_open(output);
  char buffer[4096];
  for (zip_int64_t got; (got = zip_source_read(output, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(got));
  zip_source_close(output);
  zip_source_free(output);
  return bytes;
}

}  // namespace kestro
