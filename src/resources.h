// Read-only files carried inside the executable: the web page and its assets, and later the
// release catalog, performance sets and in-game artifacts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

// The bytes of a carried file by its relative name ("web/index.html"), or nullopt.
std::optional<std::string_view> carriedFile(std::string_view name);

// The names of every carried file under a folder prefix ("web/"), sorted.
std::vector<std::string> carriedFilesUnder(std::string_view prefix);

}  // namespace kestro
