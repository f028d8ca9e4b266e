/*
 * Starts a child with CreateProcessW, its standard output and error tied to two anonymous pipes,
 * and keeps the process handle for waiting and for the exit code. Reading goes through drain(),
 * which peeks before it reads, so neither readLine() nor errors() blocks on a silent child. Output
 * is gathered only during calls to readLine(), wait() and errors(), and wait() stores the exit
 * code in status_, which tells the destructor that nothing is left to terminate.
 */
#include "launcher_process.h"

#include <stdexcept>
#include <thread>

#include "base/windows_api.h"
#include "base/windows_command_line.h"
#include "base/windows_text.h"

namespace kestro {

namespace {

HANDLE handleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
std::intptr_t valueOf(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

std::wstring wide(std::string_view text) {
  auto converted = wideFromUTF8(text);
  if (!converted) throw std::runtime_error("launcher process: text is not UTF-8");
  return *converted;
}

// The name with its "=". The search starts at the second character because Windows keeps entries
// whose name itself begins with "=": "=C:=C:\work" gives "=C:=", and "Path=x" gives "Path=".
std::wstring nameOf(std::wstring_view entry) {
  return std::wstring(entry.substr(0, entry.find(L'=', 1) + 1));
}

// The parent's environment with the extra entries replacing those of the same name, as the
// double-NUL-terminated block CreateProcessW takes. Names compare without regard to case, as
// Windows compares them.
std::wstring environmentBlock(const std::vector<std::string>& extraEnvironment) {
  std::vector<std::wstring> extra;
  for (const auto& entry : extraEnvironment) extra.push_back(wide(entry));
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  // The strings lie one after another, each ended by a NUL, and an empty one ends the list.
  for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
    std::wstring name = nameOf(entry);
    bool overridden = false;
    for (const auto& replacement : extra)
      if (CompareStringOrdinal(name.c_str(), -1, nameOf(replacement).c_str(), -1, TRUE) == CSTR_EQUAL)
        overridden = true;
    if (!overridden) block.append(entry).push_back(L'\0');
  }
  FreeEnvironmentStringsW(strings);
  for (const auto& entry : extra) block.append(entry).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// Reads what the pipe holds now without blocking; false once the writer has gone and nothing
// is left.
bool drain(std::intptr_t pipe, std::string& into) {
  DWORD available = 0;
  // Peeking fails once the write end is closed and the pipe is empty. ReadFile on an empty pipe
  // would wait for the child, so zero available bytes return true with nothing added; callers
  // compare sizes to notice that.
  if (!PeekNamedPipe(handleOf(pipe), nullptr, 0, nullptr, &available, nullptr)) return false;
  if (available == 0) return true;
  char buffer[4096];
  DWORD count = 0;
  if (!ReadFile(handleOf(pipe), buffer, std::min<DWORD>(available, sizeof buffer), &count, nullptr))
    return false;
  into.append(buffer, count);
  return true;
}

// Repeats until a pass adds nothing or the pipe has ended: 5000 waiting bytes come as 4096, then
// 904, then a pass that adds none.
void drainAll(std::intptr_t pipe, std::string& into) {
  std::size_t before;
  do {
    before = into.size();
    if (!drain(pipe, into)) return;
  } while (into.size() != before);
}

}  // namespace

launcherProcess::launcherProcess(const std::filesystem::path& executable,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& extraEnvironment) {
  // Handles made with this are inheritable, which the child's ends need to reach it through
  // CreateProcessW.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0))
    throw std::runtime_error("launcher process: CreatePipe failed");
  // Only the child's ends are inherited.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  stdoutPipe_ = valueOf(outRead);
  stderrPipe_ = valueOf(errRead);

  std::vector<std::wstring> wideArguments;
  for (const auto& argument : arguments) wideArguments.push_back(wide(argument));
  std::wstring commandLine = windowsCommandLine(executable.wstring(), wideArguments);
  std::wstring environment = environmentBlock(extraEnvironment);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION started{};
  // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
  BOOL created = CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(), nullptr,
                                &startup, &started);
  // Read before the CloseHandle calls, which could replace the error code.
  DWORD code = GetLastError();
  // With a write end still open here, the pipe would never report that the child has gone.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (!created) throw std::runtime_error("launcher process: CreateProcessW failed: " + systemErrorText(code));
  CloseHandle(started.hThread);
  child_ = valueOf(started.hProcess);
}

launcherProcess::~launcherProcess() {
  if (child_ != -1) {
    if (!status_) {
      TerminateProcess(handleOf(child_), 137);
      // TerminateProcess only starts the ending; the wait makes sure the process is gone before
      // the destructor returns.
      WaitForSingleObject(handleOf(child_), INFINITE);
    }
    CloseHandle(handleOf(child_));
  }
  if (stdoutPipe_ != -1) CloseHandle(handleOf(stdoutPipe_));
  if (stderrPipe_ != -1) CloseHandle(handleOf(stderrPipe_));
}

std::optional<std::string> launcherProcess::readLine(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (auto end = stdout_.find('\n'); end != std::string::npos) {
      std::string line = stdout_.substr(0, end);
      // A child writing in text mode ends lines with "\r\n"; callers get the line without either
      // character.
      if (line.ends_with('\r')) line.pop_back();
      return line;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::size_t before = stdout_.size();
    if (!drain(stdoutPipe_, stdout_)) return std::nullopt;
    // Nothing new came, so sleep briefly before peeking again; after new bytes the loop searches
    // for a line feed at once.
    if (stdout_.size() == before) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::optional<int> launcherProcess::wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  if (WaitForSingleObject(handleOf(child_), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(handleOf(child_), &code);
  // Exit codes are unsigned 32-bit values, so a crash code such as 0xC0000005 comes out negative,
  // as -1073741819.
  status_ = static_cast<int>(code);
  // The pipe keeps what the child wrote before it ended, so this makes output() whole.
  drainAll(stdoutPipe_, stdout_);
  return status_;
}

std::string launcherProcess::errors() {
  drainAll(stderrPipe_, stderr_);
  return stderr_;
}

}  // namespace kestro
