// The official launcher on Windows: the task list tells whether it runs; the Start menu's app
// list finds the Store app, and the classic install is found under Program Files.
#include "base/windows_api.h"

#include <filesystem>
#include <vector>

#include "base/platform.h"
#include "base/windows_command_line.h"
#include "play/official_launcher.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// More output than this is no answer of the two programs asked here.
constexpr std::size_t hiddenProgramOutputLimit = 1 << 20;

std::wstring officialEnvironmentValue(const wchar_t* name) {
  DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  DWORD written = GetEnvironmentVariableW(name, value.data(), size);
  if (written == 0 || written >= size) return {};
  value.resize(written);
  return value;
}

fs::path systemFolder() { return fs::path(officialEnvironmentValue(L"WINDIR")) / L"System32"; }

// Runs a console program of the system without a window and returns what it wrote to its
// standard output. Only the pipe's write end is inherited; standard input and error are closed.
result<std::string> hiddenProgramOutput(const fs::path& program, const std::vector<std::wstring>& arguments) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
    return fail("pipe: " + systemErrorText(GetLastError()));
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  HANDLE inherited[] = {writeEnd};
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
    DWORD code = GetLastError();
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return fail("exec: " + systemErrorText(code));
  }
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 sizeof inherited, nullptr, nullptr)) {
    DWORD code = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return fail("exec: " + systemErrorText(code));
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = nullptr;
  startup.StartupInfo.hStdOutput = writeEnd;
  startup.StartupInfo.hStdError = nullptr;
  startup.lpAttributeList = attributes;

  std::wstring commandLine = windowsCommandLine(program.wstring(), arguments);
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                                nullptr, nullptr, &startup.StartupInfo, &process);
  DWORD startCode = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  // The child holds its own copy; ours must go, or the read below never sees the end.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return fail("exec: \"" + utf8Path(program) + "\": " + systemErrorText(startCode));
  }
  CloseHandle(process.hThread);

  std::string output;
  bool tooLong = false;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    // Read to the end even past the limit, so the program is never stuck writing.
    if (output.size() + got > hiddenProgramOutputLimit) tooLong = true;
    if (!tooLong) output.append(buffer, got);
  }
  CloseHandle(readEnd);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 1;
  BOOL exited = GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hProcess);
  if (!exited) return fail("wait: " + systemErrorText(GetLastError()));
  if (exitCode != 0) return fail("exit status " + std::to_string(static_cast<unsigned long>(exitCode)));
  if (tooLong)
    return fail("output of " + utf8Path(program.filename()) + " is too large", errorKind::tooLarge);
  return output;
}

}  // namespace

result<bool> officialRunning() {
  auto output = hiddenProgramOutput(systemFolder() / L"tasklist.exe",
                                    {L"/FI", L"IMAGENAME eq MinecraftLauncher.exe", L"/FO", L"CSV", L"/NH"});
  if (!output) return fail(std::string(officialStateUnknownText));
  return taskListShowsOfficialLauncher(*output);
}

status openOfficialLauncher() {
  // The Store app first: its id is the only way to start it, and the Start menu knows it.
  auto found = hiddenProgramOutput(
      systemFolder() / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe",
      {L"-NoProfile", L"-NonInteractive", L"-Command",
       L"$a = Get-StartApps | Where-Object { $_.AppID -like 'Microsoft.4297127D64EC6_*' } | Select-Object "
       L"-First 1; if ($a) { $a.AppID }"});
  if (found) {
    if (auto id = storeAppIDFrom(*found); id && explorer("shell:AppsFolder\\" + *id)) return ok;
  }
  for (const wchar_t* variable : {L"ProgramFiles(x86)", L"ProgramFiles"}) {
    std::wstring folder = officialEnvironmentValue(variable);
    if (folder.empty()) continue;
    fs::path program = fs::path(folder) / L"Minecraft Launcher" / L"MinecraftLauncher.exe";
    std::error_code code;
    if (fs::exists(program, code)) return shellOpen(utf8Path(program));
  }
  return fail(std::string(officialNotFoundText));
}

}  // namespace kestro
