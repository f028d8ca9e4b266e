// Paths are std::filesystem::path inside the program and UTF-8 text at its edges (JSON, the
// page, messages); these two keep the conversion lossless on Windows, where path::string()
// would go through the ANSI code page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestro {

inline std::string utf8Path(const std::filesystem::path& path) {
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline std::filesystem::path pathFromUTF8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace kestro
