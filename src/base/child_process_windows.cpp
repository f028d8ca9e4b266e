// Quiet child processes on Windows: no window, no console, both output streams in one log, the
// input through a pipe, and only the log and the pipe's reading end inherited.
#include "base/windows_api.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "base/child_process.h"
#include "base/windows_command_line.h"
#include "base/windows_text.h"

namespace kestro {

namespace {

class handle {
 public:
  explicit handle(HANDLE value = nullptr) : value_(value) {}
  ~handle() {
    if (value_ && value_ != INVALID_HANDLE_VALUE) CloseHandle(value_);
  }
  handle(const handle&) = delete;
  handle& operator=(const handle&) = delete;
  HANDLE get() const { return value_; }
  HANDLE release() { return std::exchange(value_, nullptr); }
  bool valid() const { return value_ && value_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE value_;
};

// Writes all of text into a pipe whose reader may be gone; a reader that went away (the pipe is
// being closed, or is broken) ends the writing. How the process ended is for the wait to say.
void writeToReader(HANDLE pipe, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
    if (!WriteFile(pipe, text.data(), chunk, &written, nullptr)) return;
    text.remove_prefix(written);
  }
}

// A process's creation time as one number, the identity's start.
unsigned long long creationTime(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

class windowsProcess final : public quietProcess {
 public:
  // adopted: an earlier launcher started the process; its exit code is not ours to report.
  explicit windowsProcess(HANDLE process, HANDLE input = nullptr, std::string text = {}, HANDLE job = nullptr,
                          bool adopted = false)
      : job_(job),
        process_(process),
        input_(input),
        inputText_(std::move(text)),
        wake_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        adopted_(adopted) {}

  status wait() override {
    if (input_.valid()) {
      writeToReader(input_.get(), inputText_);
      CloseHandle(input_.release());
      inputText_.clear();
    }
    // The event is set only by release() and stays set, so every later wait returns too.
    HANDLE watched[2]{process_.get(), wake_.get()};
    const DWORD waited = WaitForMultipleObjects(wake_.valid() ? 2 : 1, watched, FALSE, INFINITE);
    if (waited == WAIT_OBJECT_0 + 1) return fail("the launcher let go of the process", errorKind::cancelled);
    if (waited != WAIT_OBJECT_0) return fail("wait: " + systemErrorText(GetLastError()));
    if (adopted_) return ok;
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return fail("wait: " + systemErrorText(GetLastError()));
    if (code == 0) return ok;
    return fail("exit status " + std::to_string(static_cast<unsigned long>(code)));
  }

  // The handle keeps the process object alive until it is closed, so this never reaches another
  // process. The ended process reports exit status 1.
  void stop() override { TerminateProcess(process_.get(), 1); }

  // The job holds the process and everything it started from its first instruction on; a
  // process without one (adopted, whose job's handle went with the launcher that made it) is
  // ended alone.
  void endTree() override {
    if (job_.valid() && TerminateJobObject(job_.get(), 1)) return;
    TerminateProcess(process_.get(), 1);
  }

  void release() override {
    if (wake_.valid()) SetEvent(wake_.get());
  }

  processIdentity identity() const override {
    return processIdentity{static_cast<long long>(GetProcessId(process_.get())),
                           creationTime(process_.get())};
  }

 private:
  // The process's job: for a helper tied to the launcher one that kills the process when its
  // last handle closes, which is this one, or the system's when the launcher ends in any way;
  // for a game one that only holds its tree together; null for other processes.
  handle job_;
  handle process_;
  handle input_;           // the writing end of the child's standard input, if it has one
  std::string inputText_;  // what is still to be written there
  handle wake_;            // set by release()
  bool adopted_;
};

HANDLE handleOf(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

}  // namespace

// Windows files have no mode bits; the data folder's own permissions apply.
result<processLog> processLog::open(const std::filesystem::path& file, unsigned) {
  // The log is readable and even deletable while the game writes to it, so the crash analysis
  // and the user can open it at any time.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE log =
      CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE)
    return fail("open " + utf8Path(file) + ": " + systemErrorText(GetLastError()));
  return processLog(reinterpret_cast<std::intptr_t>(log));
}

processLog& processLog::operator=(processLog&& other) noexcept {
  if (this != &other) {
    if (native_ != closed) CloseHandle(handleOf(native_));
    native_ = std::exchange(other.native_, closed);
  }
  return *this;
}

processLog::~processLog() {
  if (native_ != closed) CloseHandle(handleOf(native_));
}

namespace {

// Starts a program with no window and no console, its standard input on the given handle (or
// none) and its two output streams on the given handles, which are the only ones it inherits
// (the same handle may be both outputs). A listening socket or download file of the launcher
// kept open by a child would outlive the launcher.
result<PROCESS_INFORMATION> startHidden(const processOptions& options, HANDLE input, HANDLE output,
                                        HANDLE errors, HANDLE job = nullptr) {
  std::vector<std::wstring> arguments;
  for (const auto& argument : options.arguments) {
    auto wide = wideFromUTF8(argument);
    if (!wide) return fail(wide.error());
    arguments.push_back(std::move(*wide));
  }
  std::wstring commandLine = windowsCommandLine(options.program.wstring(), arguments);

  std::vector<HANDLE> inherited{output};
  if (errors && errors != output) inherited.push_back(errors);
  if (input) inherited.push_back(input);
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size))
    return fail("exec: " + systemErrorText(GetLastError()));
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                 inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
    DeleteProcThreadAttributeList(attributes);
    return fail("exec: " + systemErrorText(GetLastError()));
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = errors;
  startup.lpAttributeList = attributes;

  PROCESS_INFORMATION process{};
  const wchar_t* folder = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
  // A process tied to a job starts suspended, so it runs no instruction outside the job.
  const DWORD suspended = job ? CREATE_SUSPENDED : 0;
  BOOL started =
      CreateProcessW(options.program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                     CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | suspended,
                     nullptr, folder, &startup.StartupInfo, &process);
  DWORD code = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  if (!started) return fail("exec: \"" + utf8Path(options.program) + "\": " + systemErrorText(code));
  if (job) {
    if (!AssignProcessToJobObject(job, process.hProcess)) {
      code = GetLastError();
      TerminateProcess(process.hProcess, 1);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
      return fail("exec: \"" + utf8Path(options.program) + "\": " + systemErrorText(code));
    }
    ResumeThread(process.hThread);
  }
  CloseHandle(process.hThread);
  process.hThread = nullptr;
  return process;
}

}  // namespace

result<std::unique_ptr<quietProcess>> quietProcess::start(const processOptions& options,
                                                          const processLog& opened) {
  const HANDLE log = handleOf(opened.native_);
  // Only the reading end is inheritable, and it is handed to this child alone; the writing end
  // stays ours, so the child sees the end of its input once we close it.
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!options.input.empty() && !CreatePipe(&readEnd, &writeEnd, nullptr, 0))
    return fail("pipe: " + systemErrorText(GetLastError()));
  handle reading(readEnd), writing(writeEnd);
  if (reading.valid() && !SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
    return fail("pipe: " + systemErrorText(GetLastError()));
  const bool inJob = options.endsWithLauncher || options.ownTree;
  handle job(inJob ? CreateJobObjectW(nullptr, nullptr) : nullptr);
  if (inJob && !job.valid()) return fail("job: " + systemErrorText(GetLastError()));
  // A game's job has no limits: it must not end the game when the launcher quits.
  if (options.endsWithLauncher) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
      return fail("job: " + systemErrorText(GetLastError()));
  }
  auto process = startHidden(options, reading.get(), log, log, job.get());
  if (!process) return fail(process.error());
  return std::unique_ptr<quietProcess>(
      new windowsProcess(process->hProcess, writing.release(), options.input, job.release()));
}

result<std::unique_ptr<quietProcess>> quietProcess::adopt(const processIdentity& identity) {
  const error gone = makeError("the process has ended", errorKind::notFound);
  if (identity.pid <= 0 || identity.pid > static_cast<long long>(MAXDWORD)) return fail(gone);
  HANDLE opened = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                              static_cast<DWORD>(identity.pid));
  if (!opened) {
    const DWORD code = GetLastError();
    if (code == ERROR_INVALID_PARAMETER) return fail(gone);
    return fail("OpenProcess: " + systemErrorText(code));
  }
  handle process(opened);
  // The handle holds the process object, so once its creation time matches it is that process
  // for as long as we keep the handle; one that has ended has left nothing to adopt.
  if (creationTime(process.get()) != identity.started ||
      WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT)
    return fail(gone);
  return std::unique_ptr<quietProcess>(new windowsProcess(process.release(), nullptr, {}, nullptr, true));
}

result<std::string> hiddenProgramOutput(const processOptions& options, std::size_t limit) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
    return fail("pipe: " + systemErrorText(GetLastError()));
  handle reading(readEnd);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  auto started = startHidden(options, nullptr, writeEnd, nullptr);
  // The child holds its own copy; ours must go, or the read below never sees the end.
  CloseHandle(writeEnd);
  if (!started) return fail(started.error());
  handle process(started->hProcess);

  std::string output;
  bool tooLong = false;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    // Read to the end even past the limit, so the program is never stuck writing.
    if (output.size() + got > limit) tooLong = true;
    if (!tooLong) output.append(buffer, got);
  }
  windowsProcess waited(process.release());
  if (auto ended = waited.wait(); !ended) return fail(ended.error());
  if (tooLong)
    return fail("output of " + utf8Path(options.program.filename()) + " is too large", errorKind::tooLarge);
  return output;
}

}  // namespace kestro
