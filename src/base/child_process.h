// Child processes the launcher starts and waits for: the game and the Forge installer. They run
// without a window or console, read nothing, and write both output streams into one log file.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace kestro {

struct processOptions {
  std::filesystem::path program;
  std::vector<std::string> arguments;  // after the program
  std::filesystem::path workingDirectory;
  // Created or truncated (mode 0600) when the process starts; receives standard output and
  // standard error together.
  std::filesystem::path log;
};

// A started process. The launcher never stops it: it only waits.
class quietProcess {
 public:
  // Starts the process. Only the log reaches the child: no other handle or descriptor of the
  // launcher (its listening socket, its downloads) is inherited.
  static result<std::unique_ptr<quietProcess>> start(const processOptions& options);

  virtual ~quietProcess() = default;

  // Waits for the end. Exit code 0 is success; any other end is an error whose text is
  // "exit status <code>" (the code as an unsigned number) or says how the wait failed.
  virtual status wait() = 0;
};

}  // namespace kestro
