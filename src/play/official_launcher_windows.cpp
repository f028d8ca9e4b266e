// The official launcher on Windows: the task list tells whether it runs; the Start menu's app
// list finds the Store app, and the classic install is found under Program Files.
#include "base/windows_api.h"

#include <filesystem>
#include <vector>

#include "base/child_process.h"
#include "base/desktop_open.h"
#include "base/environment.h"
#include "play/official_launcher.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// More output than this is no answer of the two programs asked here.
constexpr std::size_t hiddenProgramOutputLimit = 1 << 20;

fs::path systemFolder() { return fs::path(environmentVariable(L"WINDIR")) / L"System32"; }

}  // namespace

result<bool> officialRunning() {
  auto output =
      hiddenProgramOutput({.program = systemFolder() / L"tasklist.exe",
                           .arguments = {"/FI", "IMAGENAME eq MinecraftLauncher.exe", "/FO", "CSV", "/NH"}},
                          hiddenProgramOutputLimit);
  if (!output) return fail(std::string(officialStateUnknownText));
  return taskListShowsOfficialLauncher(*output);
}

status openOfficialLauncher() {
  // The Store app first: its id is the only way to start it, and the Start menu knows it.
  auto found = hiddenProgramOutput(
      {.program = systemFolder() / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe",
       .arguments = {"-NoProfile", "-NonInteractive", "-Command",
                     "$a = Get-StartApps | Where-Object { $_.AppID -like 'Microsoft.4297127D64EC6_*' } | "
                     "Select-Object -First 1; if ($a) { $a.AppID }"}},
      hiddenProgramOutputLimit);
  if (found) {
    if (auto id = storeAppIDFrom(*found); id && explorer("shell:AppsFolder\\" + *id)) return ok;
  }
  for (const wchar_t* variable : {L"ProgramFiles(x86)", L"ProgramFiles"}) {
    std::wstring folder = environmentVariable(variable);
    if (folder.empty()) continue;
    fs::path program = fs::path(folder) / L"Minecraft Launcher" / L"MinecraftLauncher.exe";
    std::error_code code;
    if (fs::exists(program, code)) return shellOpen(utf8Path(program));
  }
  return fail(std::string(officialNotFoundText));
}

}  // namespace kestro
