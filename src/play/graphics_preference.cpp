/*
 * Rewrites a semicolon-separated settings text so that it holds exactly one GPU entry, with the
 * wanted value.
 */
#include "play/graphics_preference.h"

namespace kestro {

std::string withHighPerformanceGPU(std::string_view current) {
  constexpr std::string_view wanted = "GpuPreference=2;";
  std::string out;
  bool placed = false;
  while (!current.empty()) {
    const auto end = current.find(';');
    const std::string_view entry = current.substr(0, end);
    current.remove_prefix(end == std::string_view::npos ? current.size() : end + 1);
    if (entry.empty()) continue;
    if (entry.substr(0, entry.find('=')) == "GpuPreference") {
      // Later GPU entries are dropped: "GpuPreference=1;A=0;GpuPreference=0;" becomes
      // "GpuPreference=2;A=0;".
      if (!placed) out += wanted;
      placed = true;
    } else {
      out += entry;
      out += ';';
    }
  }
  if (!placed) out += wanted;
  return out;
}

}  // namespace kestro
