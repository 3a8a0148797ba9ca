#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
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

  // How long a render asking while a stopped one still winds down waits for
  // it to end. Ending FFmpeg and removing the work folder takes well under a
  // second; a page that was loaded again behind a crash asks for its export
  // at once, and must not be refused for the export its dead page started.
  static constexpr std::chrono::milliseconds stopped_render_wait{5000};

  // Marks a render as running, clears a cancel left from before and keeps
  // the render's stop source (its command's `stop_source()`); nothing when a
  // render already runs. A render that runs on is refused at once; one that
  // was asked to stop (cancelled, or its page ended) is waited for, at most
  // `wait`, or until the asking render's own stop.
  std::optional<BusyGuard> try_begin(std::stop_source render, std::chrono::milliseconds wait = stopped_render_wait) {
    std::unique_lock lock(mutex_);
    if (timeline_render_busy_.load() && running_.stop_requested()) {
      ended_.wait_for(lock, render.get_token(), wait, [&] { return !timeline_render_busy_.load(); });
    }
    if (timeline_render_busy_.load()) return std::nullopt;
    timeline_render_busy_.store(true);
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
      timeline_render_busy_.store(false);
    }
    ended_.notify_all();
  }

  std::atomic<bool> timeline_render_busy_{false};
  std::atomic<bool> timeline_render_cancelled_{false};
  // Orders a cancel against the admission of a render: a cancel either comes
  // before (and is cleared with the flag) or reaches the render's stop source.
  // Admission and the end of a render take it too, so that a render waiting
  // for a stopped one hears its end.
  std::mutex mutex_;
  std::condition_variable_any ended_;
  std::stop_source running_{std::nostopstate};
};

TimelineRenderState& timeline_render_state();

}  // namespace zuvi::timeline
