/*
 * Does the system-specific work behind the tests: making links and pipes, stamping times, capping
 * file size, looking at and ending processes and, on Windows, reading and setting a program's GPU
 * preference. Set-up helpers throw when the system refuses, which ends the test at that point,
 * while the queries answer false or nothing. The functions stand alone; only the symbolic link
 * probe keeps its result between calls.
 */
#include "test_platform.h"

#include <chrono>
#include <csignal>
#include <stdexcept>

#include "base/files.h"
#include "base/symbolic_links.h"
#include "base/utf8_path.h"
#include "test_folder.h"

#ifdef _WIN32
#include "base/windows_api.h"
#include "base/windows_text.h"
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestro {

bool symbolicLinksWork() {
  static const bool work = [] {
    testFolder folder;
    if (!atomicWrite(folder.path() / "target", "linked")) return false;
    // A relative target is resolved from the link's own folder, so this points at the file just
    // written.
    if (!createSymbolicLink("target", folder.path() / "link", false)) return false;
    auto through = readFile(folder.path() / "link");
    return through && *through == "linked";
  }();
  return work;
}

void makeTestLink(const std::filesystem::path& target, const std::filesystem::path& link, bool directory) {
  auto made = createSymbolicLink(target, link, directory);
  if (!made) throw std::runtime_error("test link " + utf8Path(link) + ": " + made.error().text);
}

void setModificationTime(const std::filesystem::path& path, std::filesystem::file_time_type time) {
#ifdef _WIN32
  // Folders open only with backup semantics.
  HANDLE entry =
      CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + utf8Path(path));
  // FILETIME counts 100 ns ticks from 1601; system time counts from 1970.
  using ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;
  // The cast brings the clock's own unit to 100 ns ticks before the epoch is shifted: one second
  // after 1970 began is 10000000 ticks and becomes 116444736010000000.
  long long since1601 =
      std::chrono::duration_cast<ticks>(std::chrono::file_clock::to_sys(time).time_since_epoch()).count() +
      116444736000000000LL;
  FILETIME stamp{static_cast<DWORD>(since1601 & 0xffffffff), static_cast<DWORD>(since1601 >> 32)};
  // The two null times leave creation and access as they are. The handle is closed before the
  // result is looked at, so the throw does not leak it.
  BOOL set = SetFileTime(entry, nullptr, nullptr, &stamp);
  CloseHandle(entry);
  if (!set) throw std::runtime_error("cannot set the time of " + utf8Path(path));
#else
  std::filesystem::last_write_time(path, time);
#endif
}

void makeTestPipe(const std::filesystem::path& pipe) {
#ifdef _WIN32
  throw std::runtime_error("no named pipes here: " + utf8Path(pipe));
#else
  if (::mkfifo(pipe.c_str(), 0600) != 0) throw std::runtime_error("test pipe " + utf8Path(pipe));
#endif
}

void withFileSizeLimit(std::uint64_t bytes, const std::function<void()>& step) {
#ifdef _WIN32
  static_cast<void>(bytes);
  static_cast<void>(step);
  throw std::runtime_error("no file size limit here");
#else
  rlimit saved{};
  if (getrlimit(RLIMIT_FSIZE, &saved) != 0) throw std::runtime_error("getrlimit RLIMIT_FSIZE");
  rlimit small = saved;
  // Only the soft limit drops; the hard one stays, which lets an unprivileged process raise the
  // soft limit again afterwards.
  small.rlim_cur = static_cast<rlim_t>(bytes);
  // Ignored before the limit shrinks, so that no write can meet the limit while the signal would
  // still end the process.
  auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
    std::signal(SIGXFSZ, savedSignal);
    throw std::runtime_error("setrlimit RLIMIT_FSIZE");
  }
  step();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);
#endif
}

bool releasePipeReader(const std::filesystem::path& pipe) {
#ifdef _WIN32
  static_cast<void>(pipe);
  return false;
#else
  // Without a reader a non-blocking open for writing fails at once (ENXIO) instead of waiting.
  int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer < 0) return false;
  ::close(writer);
  return true;
#endif
}

bool processRuns(long long pid) {
#ifdef _WIN32
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return false;
  // A process handle is signalled once the process has ended, so a zero wait that times out means
  // it still runs.
  const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return runs;
#else
  const std::string stat = fileContent("/proc/" + std::to_string(pid) + "/stat");
  // The state letter follows the program name, which stands in parentheses and may itself hold ")
  // ", hence the search from the end: "42 (a) b) Z 1" gives position 8 and the letter Z at 10. A
  // process that is gone reads as "", finds nothing and counts as not running.
  const auto state = stat.rfind(") ");
  return state != std::string::npos && stat[state + 2] != 'Z';
#endif
}

void endProcess(long long pid) {
#ifdef _WIN32
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
    TerminateProcess(process, 1);
    CloseHandle(process);
  }
#else
  ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}

#ifdef _WIN32
namespace {
constexpr const wchar_t* gpuPreferences = L"Software\\Microsoft\\DirectX\\UserGpuPreferences";
}  // namespace

std::optional<std::string> userGpuPreference(const std::filesystem::path& program) {
  wchar_t value[1024];
  DWORD bytes = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, gpuPreferences, program.c_str(), RRF_RT_REG_SZ, nullptr, value,
                   &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  // The byte count includes the closing null: "ab" comes back as 6 bytes, and 6 / 2 - 1 leaves 2
  // characters.
  return utf8FromWide(std::wstring_view(value, bytes / sizeof(wchar_t) - 1));
}

void setUserGpuPreference(const std::filesystem::path& program, const std::optional<std::string>& value) {
  if (!value) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, gpuPreferences, program.c_str());
    return;
  }
  const std::wstring text = wideFromUTF8(*value).value();
  if (RegSetKeyValueW(HKEY_CURRENT_USER, gpuPreferences, program.c_str(), REG_SZ, text.c_str(),
                      static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
    throw std::runtime_error("the GPU preference could not be set");
}
#endif

}  // namespace kestro
