// How the process learns that it should stop serving: the "quit" action closes the stop signal,
// or the server reports an error. The main task waits for whichever comes first.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "base/error.h"

namespace kestro {

class stopSignal {
 public:
  // Closing twice is harmless; only the first close counts.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

  // The serving task's error; room for one, later ones are dropped so the reporter never blocks.
  void reportServeError(error e) {
    {
      std::lock_guard lock(mutex_);
      if (!serveError_) serveError_ = std::move(e);
    }
    changed_.notify_all();
  }

  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  // Blocks until closed or a serve error; returns the serve error if that came first.
  std::optional<error> wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || serveError_.has_value(); });
    if (closed_) return std::nullopt;
    return serveError_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;
  std::optional<error> serveError_;
};

}  // namespace kestro
