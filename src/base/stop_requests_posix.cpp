// A signal handler may call almost nothing safely, so it only writes one byte into a pipe. The
// watch's thread reads the pipe and does the real work outside any handler.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <system_error>
#include <thread>

#include "base/stop_requests.h"

namespace kestro {

namespace {

constexpr std::array watchedSignals{SIGTERM, SIGINT};
constexpr char requestByte = 'r';
constexpr char endByte = 'e';

// The pipe's write end as the handler finds it, or -1 while nothing watches. Reading a
// lock-free atomic is safe inside a handler.
std::atomic<int> wakeDescriptor{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onStopRequest(int) {
  const int saved = errno;
  if (const int descriptor = wakeDescriptor.load(); descriptor >= 0) {
    const char byte = requestByte;
    // Non-blocking: with the pipe full, more requests than are already waiting add nothing.
    [[maybe_unused]] ssize_t written = ::write(descriptor, &byte, 1);
  }
  errno = saved;
}

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

// One pipe for the life of the process, never closed: a handler that began just before a watch
// ended may still write to it.
result<std::array<int, 2>> wakePipe() {
  static const result<std::array<int, 2>> made = []() -> result<std::array<int, 2>> {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) return fail("pipe: " + lastError().message());
    if (::fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) return fail("pipe: " + lastError().message());
    return ends;
  }();
  return made;
}

class posixStopRequestWatch final : public stopRequestWatch {
 public:
  posixStopRequestWatch(std::array<int, 2> pipe, std::function<void()> onRequest)
      : pipe_(pipe), thread_([readEnd = pipe[0], onRequest = std::move(onRequest)] {
          while (true) {
            char byte = 0;
            ssize_t got = ::read(readEnd, &byte, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0 || byte == endByte) return;
            onRequest();
          }
        }) {}

  status install() {
    wakeDescriptor.store(pipe_[1]);
    struct sigaction action {};
    action.sa_handler = onStopRequest;
    sigemptyset(&action.sa_mask);
    // Calls the other threads were making go on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < watchedSignals.size(); ++i) {
      if (::sigaction(watchedSignals[i], &action, &previous_[i]) != 0)
        return fail("sigaction: " + lastError().message());
      installed_ = i + 1;
    }
    return ok;
  }

  ~posixStopRequestWatch() override {
    for (std::size_t i = 0; i < installed_; ++i) ::sigaction(watchedSignals[i], &previous_[i], nullptr);
    wakeDescriptor.store(-1);
    const char byte = endByte;
    while (::write(pipe_[1], &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }

 private:
  std::array<int, 2> pipe_;
  std::array<struct sigaction, watchedSignals.size()> previous_{};
  std::size_t installed_ = 0;
  std::thread thread_;
};

}  // namespace

result<std::unique_ptr<stopRequestWatch>> stopRequestWatch::start(std::function<void()> onRequest) {
  if (wakeDescriptor.load() >= 0) return fail("stop requests are already being watched");
  auto pipe = wakePipe();
  if (!pipe) return fail(pipe.error());
  std::unique_ptr<posixStopRequestWatch> watch;
  try {
    watch = std::make_unique<posixStopRequestWatch>(*pipe, std::move(onRequest));
  } catch (const std::system_error& problem) {
    return fail(std::string("stop request watch: ") + problem.what());
  }
  if (auto installed = watch->install(); !installed) return fail(installed.error());
  return std::unique_ptr<stopRequestWatch>(std::move(watch));
}

}  // namespace kestro
