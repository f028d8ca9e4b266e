// The download an action makes inside its request (a mod, a resource pack): one at a time, since
// such actions hold the request lock, and bounded by a deadline of its own. "cancel-download",
// which runs without that lock, stops it, so a slow host never keeps the launcher waiting with no
// way out.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>

#include "base/job_context.h"

namespace kestro {

inline constexpr std::string_view downloadCancelledText = "다운로드를 취소했어요.";
inline constexpr std::string_view downloadTimedOutText =
    "다운로드가 너무 오래 걸려 멈췄어요. 인터넷 연결을 확인한 뒤 다시 시도해 주세요.";

class actionDownloads {
 public:
  // One action's turn: its context, cancelled by cancel() or past its deadline; the turn ends
  // when this goes.
  class running {
   public:
    running(const running&) = delete;
    running& operator=(const running&) = delete;
    ~running();
    const jobContext& context() const { return context_; }

   private:
    friend class actionDownloads;
    running(actionDownloads& owner, jobContext context) : owner_(owner), context_(std::move(context)) {}
    actionDownloads& owner_;
    jobContext context_;
  };

  running begin(jobContext::clock::duration timeout);

  // Stops the download under way; false when none runs.
  bool cancel();

 private:
  std::mutex mu_;
  std::optional<std::stop_source> current_;
};

}  // namespace kestro
