#include "net/domain_names.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace kestro {

srvTarget serverEndpoint(const std::string& host, const srvResolver& resolve,
                         std::chrono::milliseconds limit) {
  srvTarget asWritten{host, defaultGamePort};
  if (!resolve) return asWritten;
  // The lookup runs on a thread of its own, which outlives a wait that gave up: neither resolver
  // can be interrupted, and the answer it may still bring is then simply dropped.
  struct pendingLookup {
    std::mutex mu;
    std::condition_variable answered;
    bool done = false;
    std::optional<srvTarget> answer;
  };
  auto pending = std::make_shared<pendingLookup>();
  std::thread([pending, resolve, name = "_minecraft._tcp." + host, limit] {
    auto answer = resolve(name, limit);
    std::lock_guard lock(pending->mu);
    pending->answer = std::move(answer);
    pending->done = true;
    pending->answered.notify_all();
  }).detach();
  std::unique_lock lock(pending->mu);
  if (!pending->answered.wait_for(lock, limit, [&] { return pending->done; })) return asWritten;
  if (!pending->answer || pending->answer->host.empty() || pending->answer->port == 0) return asWritten;
  return *pending->answer;
}

}  // namespace kestro
