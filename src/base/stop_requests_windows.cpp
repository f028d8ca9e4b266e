// The launcher is a GUI program without a console and without a window: no console control
// event reaches it, and Windows ends a windowless program only by ending its process. There is
// nothing to watch; a session folder left that way is replaced by the next start.
#include "base/stop_requests.h"

namespace kestro {

namespace {

class idleStopRequestWatch final : public stopRequestWatch {};

}  // namespace

result<std::unique_ptr<stopRequestWatch>> stopRequestWatch::start(std::function<void()>) {
  return std::unique_ptr<stopRequestWatch>(std::make_unique<idleStopRequestWatch>());
}

}  // namespace kestro
