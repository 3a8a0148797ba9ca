#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <stop_token>

namespace zuvi::timeline {

// The process-wide busy and cancel flags of the timeline render: one render
// at a time, cancelled from a synchronous command while it runs in a task.
// Besides the flag, a cancel requests the running render's stop source, so
// that whatever the render waits on (a download, FFmpeg) ends at once.
class TimelineRenderState {
 public:
  // Held by the running render; its end frees the busy flag.
  class BusyGuard {
   public:
    explicit BusyGuard(TimelineRenderState& state) : state_(&state) {}
    BusyGuard(BusyGuard&& other) noexcept : state_(other.state_) { other.state_ = nullptr; }
    BusyGuard& operator=(BusyGuard&&) = delete;
    ~BusyGuard() {
      if (state_ != nullptr) state_->end();
    }

   private:
    TimelineRenderState* state_;
  };

  // Marks a render as running, clears a cancel left from before and keeps
  // the render's stop source (its command's `stop_source()`); nothing when a
  // render already runs.
  std::optional<BusyGuard> try_begin(std::stop_source render) {
    bool expected = false;
    if (!timeline_render_busy_.compare_exchange_strong(expected, true)) return std::nullopt;
    std::lock_guard lock(mutex_);
    timeline_render_cancelled_.store(false);
    running_ = std::move(render);
    return std::optional<BusyGuard>(std::in_place, *this);
  }

  // Sets the cancel flag, which stays set until the next render begins, and
  // asks the running render, if any, to stop.
  void request_cancel() {
    std::lock_guard lock(mutex_);
    timeline_render_cancelled_.exchange(true);
    running_.request_stop();
  }
  [[nodiscard]] bool timeline_render_cancelled() const { return timeline_render_cancelled_.load(); }
  [[nodiscard]] bool timeline_render_busy() const { return timeline_render_busy_.load(); }

 private:
  void end() {
    {
      std::lock_guard lock(mutex_);
      running_ = std::stop_source(std::nostopstate);
    }
    timeline_render_busy_.store(false);
  }

  std::atomic<bool> timeline_render_busy_{false};
  std::atomic<bool> timeline_render_cancelled_{false};
  // Orders a cancel against the admission of a render: a cancel either comes
  // before (and is cleared with the flag) or reaches the render's stop source.
  std::mutex mutex_;
  std::stop_source running_{std::nostopstate};
};

TimelineRenderState& timeline_render_state();

}  // namespace zuvi::timeline
