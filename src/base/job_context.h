// The context a job hands to everything it calls: a stop token and an optional deadline.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

#include "base/error.h"

namespace kestro {

class jobContext {
 public:
  using clock = std::chrono::steady_clock;

  jobContext() = default;  // never cancelled, no deadline
  explicit jobContext(std::stop_token token, std::optional<clock::time_point> deadline = std::nullopt)
      : token_(std::move(token)), deadline_(deadline) {}

  // A child context with a deadline no later than this one's.
  jobContext withTimeout(clock::duration timeout) const { return withDeadline(clock::now() + timeout); }
  jobContext withDeadline(clock::time_point deadline) const {
    if (deadline_ && *deadline_ < deadline) deadline = *deadline_;
    return jobContext(token_, deadline);
  }

  const std::stop_token& token() const { return token_; }
  std::optional<clock::time_point> deadline() const { return deadline_; }

  bool cancelled() const { return token_.stop_requested(); }
  bool expired() const { return deadline_ && clock::now() >= *deadline_; }
  bool done() const { return cancelled() || expired(); }

  // The error a cancelled or expired context stands for; nullopt while it is live.
  std::optional<error> err() const {
    if (cancelled()) return cancelledError();
    if (expired()) return timedOutError();
    return std::nullopt;
  }

  static error cancelledError() { return makeError("context canceled", errorKind::cancelled); }
  static error timedOutError() { return makeError("context deadline exceeded", errorKind::timedOut); }

  // Sleeps for the duration unless the context ends first; returns the context's error then.
  status sleep(clock::duration duration) const {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    auto until = clock::now() + duration;
    if (deadline_ && *deadline_ < until) until = *deadline_;
    wake.wait_until(lock, token_, until, [] { return false; });
    if (auto e = err()) return std::unexpected(*e);
    return {};
  }

 private:
  std::stop_token token_;
  std::optional<clock::time_point> deadline_;
};

}  // namespace kestro
