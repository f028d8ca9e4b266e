// Detached programs through CreateProcessW, their handles closed at once.
#include "base/windows_api.h"

#include "base/detached_process.h"
#include "base/utf8_path.h"
#include "base/windows_command_line.h"
#include "base/windows_text.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// Starts a program with an already built command line and lets go of it at once. Nothing of
// ours is inherited, so the child cannot hold the launcher's output or files open.
status startProcess(const fs::path& program, std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Naming the program explicitly keeps CreateProcessW from guessing where the file name ends
  // and from searching other folders for it.
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return fail("exec: \"" + utf8Path(program) + "\": " + systemErrorText(GetLastError()));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ok;
}

}  // namespace

status startDetached(const fs::path& program, const std::vector<std::string>& arguments) {
  std::vector<std::wstring> wideArguments;
  wideArguments.reserve(arguments.size());
  for (const auto& argument : arguments) {
    auto wide = wideFromUTF8(argument);
    if (!wide) return fail(wide.error());
    wideArguments.push_back(std::move(*wide));
  }
  return startProcess(program, windowsCommandLine(program.native(), wideArguments));
}

unsigned long currentProcessId() { return GetCurrentProcessId(); }

}  // namespace kestro
