// The real launcher binary started as a child process, for tests of the whole program.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestro {

class launcherProcess {
 public:
  // Starts the executable with arguments; extraEnvironment entries are "NAME=value".
  launcherProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& extraEnvironment = {});
  ~launcherProcess();  // kills the child if it still runs

  // The first line of standard output (without its line feed), or nullopt if none came in time.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The exit status, or nullopt if the child did not end in time (it is not killed then).
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
#ifndef _WIN32
  // Sends the child a signal, as a terminal or the end of a desktop session would.
  void sendSignal(int number);
#endif
  // Everything read from standard output and standard error so far, whole once the child has
  // ended; neither waits for a child that still runs.
  std::string output() const { return stdout_; }
  std::string errors();

 private:
  // A process id and pipe descriptors here, a process handle and pipe handles on Windows.
  std::intptr_t child_ = -1;
  std::intptr_t stdoutPipe_ = -1;
  std::intptr_t stderrPipe_ = -1;
  std::string stdout_;
  std::string stderr_;
  std::optional<int> status_;
};

}  // namespace kestro
