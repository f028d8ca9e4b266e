// What differs between the systems the tests run on, so that a test checks what its system
// has and says plainly what it skips.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

// Tests of the launcher's own Java classes need a real JVM: the build machine's, which wine cannot
// start. The stand-in game and Forge installer have a Windows stand-in program (fakes/fake_game.h,
// testJavaProgram); the launcher's entry class has none, since what it tests is that class.
#ifdef _WIN32
#define KESTRO_SKIP_WITHOUT_HOST_JAVA() \
  GTEST_SKIP()                          \
      << "this runs the launcher's own Java classes on the build machine's JVM, which wine cannot start"
#else
#define KESTRO_SKIP_WITHOUT_HOST_JAVA() static_cast<void>(0)
#endif

namespace kestro {

// POSIX owner-only modes; on Windows a file's access comes from its folder's ACL and the mode
// bits the C++ library shows say nothing about it.
#ifdef _WIN32
inline constexpr bool unixModes = false;
#else
inline constexpr bool unixModes = true;
#endif

// True where the system makes symbolic links that resolve (probed once). Wine 8's
// CreateSymbolicLinkW reports success and makes nothing.
bool symbolicLinksWork();

// Makes a symbolic link through the launcher's own platform function; throws on failure.
void makeTestLink(const std::filesystem::path& target, const std::filesystem::path& link,
                  bool directory = false);

// Sets a file's or a folder's modification time (the C++ library of mingw cannot do it for a
// folder).
void setModificationTime(const std::filesystem::path& path, std::filesystem::file_time_type time);

// Makes a named pipe that nobody writes to: opening it to read waits for a writer for good, and
// so would a launcher that opened it as a file. POSIX only (KESTRO_SKIP_WITHOUT_PIPES).
void makeTestPipe(const std::filesystem::path& pipe);

// Runs step with this process's file size limit at bytes, so that a write past it fails (without
// the signal that would end the process), and puts the limit back. POSIX only: Windows has no
// such limit.
void withFileSizeLimit(std::uint64_t bytes, const std::function<void()>& step);

// Whether a process id still names a process that runs (on Linux a zombie nobody reaped yet
// does not), and ending one that a test left behind.
bool processRuns(long long pid);
void endProcess(long long pid);

#ifdef _WIN32
// The per-user GPU preference Windows keeps for a program (the value its graphics settings
// write), read back through the registry as the system reads it; nothing when there is none.
std::optional<std::string> userGpuPreference(const std::filesystem::path& program);
// Sets that value, or removes it for nothing.
void setUserGpuPreference(const std::filesystem::path& program, const std::optional<std::string>& value);
#endif

// Opens the pipe for writing for a moment, so that a reader blocked on it goes on and meets its
// end. False when no reader was there to meet.
bool releasePipeReader(const std::filesystem::path& pipe);

// Runs read, which must not wait on the pipe, and gives its result. When it has not returned
// after a bound far beyond any normal run, the test fails and the pipe is given a writer until
// the blocked read ends: a launcher that blocks fails its test instead of hanging the suite.
// How long the read took is never what a test checks.
template <class Read>
std::invoke_result_t<Read&> readsWithoutBlockingOn(const std::filesystem::path& pipe, Read read) {
  using namespace std::chrono_literals;
  std::packaged_task<std::invoke_result_t<Read&>()> task(std::move(read));
  auto answer = task.get_future();
  std::thread reader(std::move(task));
  if (answer.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "the read waited on the pipe " << pipe;
    while (answer.wait_for(50ms) != std::future_status::ready) releasePipeReader(pipe);
  }
  reader.join();
  return answer.get();
}

}  // namespace kestro

#define KESTRO_SKIP_WITHOUT_SYMBOLIC_LINKS()                                                  \
  do {                                                                                        \
    if (!::kestro::symbolicLinksWork())                                                       \
      GTEST_SKIP() << "this system makes no symbolic links (wine's CreateSymbolicLinkW is a " \
                      "stub that creates nothing)";                                           \
  } while (false)

// Named pipes in the file system are a POSIX thing; Windows keeps its pipes apart from files.
#ifdef _WIN32
#define KESTRO_SKIP_WITHOUT_PIPES() GTEST_SKIP() << "Windows makes no named pipes in the file system"
#else
#define KESTRO_SKIP_WITHOUT_PIPES() static_cast<void>(0)
#endif

// Compares the permission bits where they mean something (POSIX).
#define KESTRO_EXPECT_MODE(path, mode) \
  if (!::kestro::unixModes) {          \
  } else                               \
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all, (mode)) << (path)
