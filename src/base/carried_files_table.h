// The table that the build generates for the carried files (see cmake/carry_files.cmake).
#pragma once

#include <cstddef>

namespace kestro {

struct carriedEntry {
  const char* name;
  const unsigned char* data;
  const std::size_t* size;
};

// Ends with an entry whose name is null.
extern const carriedEntry carriedEntries[];

}  // namespace kestro
