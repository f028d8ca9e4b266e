// Physical memory from Linux's /proc/meminfo.
#include <cstdio>
#include <limits>
#include <string>

#include "base/physical_memory.h"

namespace kestro {

std::uint64_t memTotalFromMeminfo(std::string_view meminfo) {
  // "MemTotal:       16318496 kB", the first line on every kernel; the unit is always kB.
  constexpr std::string_view label = "MemTotal:";
  std::size_t at = 0;
  while (at < meminfo.size()) {
    std::size_t end = meminfo.find('\n', at);
    std::string_view line =
        meminfo.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? meminfo.size() : end + 1;
    if (!line.starts_with(label)) continue;
    line.remove_prefix(label.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    std::uint64_t kilobytes = 0;
    std::size_t digits = 0;
    for (; digits < line.size() && line[digits] >= '0' && line[digits] <= '9'; ++digits) {
      if (kilobytes > std::numeric_limits<std::uint64_t>::max() / 10240) return 0;
      kilobytes = kilobytes * 10 + static_cast<std::uint64_t>(line[digits] - '0');
    }
    if (digits == 0 || line.substr(digits) != " kB") return 0;
    return kilobytes * 1024;
  }
  return 0;
}

std::uint64_t physicalMemoryBytes() {
  // The file is a few kilobytes; a stream over /proc reports no size ahead, so it is read to
  // its end up to a limit.
  std::FILE* file = std::fopen("/proc/meminfo", "r");
  if (!file) return 0;
  std::string text(16384, '\0');
  std::size_t got = std::fread(text.data(), 1, text.size(), file);
  std::fclose(file);
  text.resize(got);
  return memTotalFromMeminfo(text);
}

}  // namespace kestro
