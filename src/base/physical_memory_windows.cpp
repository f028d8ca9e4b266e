// Physical memory as Windows reports it.
#include "base/windows_api.h"

#include "base/physical_memory.h"

namespace kestro {

std::uint64_t physicalMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

}  // namespace kestro
