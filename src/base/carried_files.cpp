/*
 * Serves named byte blobs from the table built into the program, with a replaceable map laid over
 * it. Both lookups consult the override through one atomic pointer: an entry there hides the
 * table's entry of the same name, and a name found in neither gives no value.
 */
#include "base/carried_files.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "base/carried_files_table.h"

namespace kestro {

namespace {

// Set only while a test's override lives; the program itself never sets it.
std::atomic<const std::map<std::string, std::string>*> overridden{nullptr};

}  // namespace

std::optional<std::string_view> carriedFile(std::string_view name) {
  if (const auto* files = overridden.load()) {
    // The returned view points into the override's map, so it must not be used after the override
    // ends.
    if (auto found = files->find(std::string(name)); found != files->end())
      return std::string_view(found->second);
  }
  // An entry with a null name ends the table.
  for (const carriedEntry* entry = carriedEntries; entry->name; ++entry)
    if (name == entry->name)
      return std::string_view(reinterpret_cast<const char*>(entry->data), *entry->size);
  return std::nullopt;
}

std::vector<std::string> carriedFilesUnder(std::string_view prefix) {
  std::vector<std::string> names;
  for (const carriedEntry* entry = carriedEntries; entry->name; ++entry)
    if (std::string_view(entry->name).starts_with(prefix)) names.emplace_back(entry->name);
  // Table names a and b with override names b and c give a, b, c.
  if (const auto* files = overridden.load()) {
    for (const auto& [name, bytes] : *files)
      if (name.starts_with(prefix) && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

carriedFilesOverride::carriedFilesOverride(std::map<std::string, std::string> files)
    : files_(std::move(files)) {
  const std::map<std::string, std::string>* expected = nullptr;
  // Two overrides at once would leave the second one's files dangling after the first ends.
  if (!overridden.compare_exchange_strong(expected, &files_)) std::abort();
}

carriedFilesOverride::~carriedFilesOverride() { overridden.store(nullptr); }

}  // namespace kestro
