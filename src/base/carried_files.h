// Read-only files carried inside the executable: the web page and its assets, the release
// catalog, the performance sets and the in-game artifacts (the client mod JARs and the runtime
// agent).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

// The bytes of a carried file by its relative name ("web/index.html"), or nullopt.
std::optional<std::string_view> carriedFile(std::string_view name);

// The names of every carried file under a folder prefix ("web/"), sorted.
std::vector<std::string> carriedFilesUnder(std::string_view prefix);

// Stands in other bytes for carried files (or adds files) while it lives, so that a test can run
// the program on data that its fake services can serve: the carried performance sets name the
// publishers' real files. One override at a time; it ends with its scope.
class carriedFilesOverride {
 public:
  explicit carriedFilesOverride(std::map<std::string, std::string> files);
  ~carriedFilesOverride();
  carriedFilesOverride(const carriedFilesOverride&) = delete;
  carriedFilesOverride& operator=(const carriedFilesOverride&) = delete;

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace kestro
