/*
 * Judges by modification time whether a cached catalog is still fresh.
 */
#include "downloads.h"

namespace kestro {

bool catalogIsFresh(const std::filesystem::path& cacheFile) {
  std::error_code code;
  auto modified = std::filesystem::last_write_time(cacheFile, code);
  // An unreadable time, as for a missing file, counts as stale.
  if (code) return false;
  return std::filesystem::file_time_type::clock::now() - modified < catalogFreshness;
}

}  // namespace kestro
