// Programs the launcher starts and lets go of at once, and its own process id, which such a
// program may be handed to wait on.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace kestro {

// Starts a program with arguments without waiting for it; the handle is released at once.
status startDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

#ifndef _WIN32
// Starts argv[0] (searched in PATH when it has no slash) and reaps it in the background so
// that no zombie stays behind; the launcher never waits for what it opens.
status spawnDetached(const std::vector<std::string>& argv);
#endif

// This process's id, as the system's process calls take it.
unsigned long currentProcessId();

}  // namespace kestro
