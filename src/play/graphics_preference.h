// The per-user GPU choice Windows keeps for each program: the value Windows' own graphics
// settings write under HKCU\Software\Microsoft\DirectX\UserGpuPreferences, named by the
// program's full path. Laptops run a program on the integrated GPU unless it is marked, and Java
// never asks for the other one itself.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestro {

inline constexpr std::string_view gpuPreferencesKey = "Software\\Microsoft\\DirectX\\UserGpuPreferences";

// The value's text asking for the high-performance GPU. It is a list of "name=value;" entries
// (the system adds others beside the GPU's); GpuPreference becomes 2 and every other entry stays
// as it was, in its place.
std::string withHighPerformanceGPU(std::string_view current);

// Marks program for the high-performance GPU for the current user. On Windows it writes the
// value (creating the key when the system has none yet); elsewhere there is no such choice and
// nothing happens.
status preferHighPerformanceGPU(const std::filesystem::path& program);

}  // namespace kestro
