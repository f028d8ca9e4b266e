// Archives made with libzip directly, for tests that need what our own writer never makes:
// stored entries, Unix file modes, links.
#pragma once

#include <zip.h>

#include <functional>
#include <string>
#include <vector>

#include "base/zip_archive.h"

namespace kestro {

// The entries in order; adjust is called for each added entry with its index, so a test can set
// the entry's compression or attributes.
std::string libzipArchive(const std::vector<zipEntry>& entries,
                          const std::function<void(zip_t* archive, zip_uint64_t index)>& adjust);

}  // namespace kestro
