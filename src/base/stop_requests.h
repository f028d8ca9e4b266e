// Requests to stop that come from outside the program: SIGTERM and SIGINT here (a session that
// ends, kill, Ctrl+C in a terminal). The launcher answers them as it answers "quit", so its
// session folder does not outlive it.
#pragma once

#include <functional>
#include <memory>

#include "base/error.h"

namespace kestro {

class stopRequestWatch {
 public:
  // Starts watching; onRequest runs on a thread of the watch's own, once for every request, so
  // it may do any work. One watch at a time.
  static result<std::unique_ptr<stopRequestWatch>> start(std::function<void()> onRequest);

  // Stops watching: what the system did with those requests before applies again.
  virtual ~stopRequestWatch() = default;
};

}  // namespace kestro
