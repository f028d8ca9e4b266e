/*
 * Finds files in a built-in table, by exact name or by name prefix.
 */
#include "resources.h"

#include <algorithm>

#include "resources_table.h"

namespace kestro {

std::optional<std::string_view> carriedFile(std::string_view name) {
  // An entry with a null name ends the table. The view returned points at the entry's own bytes,
  // without a copy.
  for (const carriedEntry* entry = carriedEntries; entry->name; ++entry)
    if (name == entry->name) return std::string_view(reinterpret_cast<const char*>(entry->data), *entry->size);
  return std::nullopt;
}

std::vector<std::string> carriedFilesUnder(std::string_view prefix) {
  std::vector<std::string> names;
  for (const carriedEntry* entry = carriedEntries; entry->name; ++entry)
    if (std::string_view(entry->name).starts_with(prefix)) names.emplace_back(entry->name);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kestro
