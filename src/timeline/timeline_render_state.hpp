#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <mutex>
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

  // Why a render was not admitted.
  enum class Refusal : std::uint8_t {
    // Another render runs on and was not asked to stop.
    busy,
    // The render that was asked to stop still had not ended when the wait
    // for it ran out.
    still_stopping,
    // A cancel came after the render was dispatched, or its own stop came
    // while it waited: it ends as a cancelled render does, having made
    // nothing.
    cancelled,
  };
  using Admission = std::expected<BusyGuard, Refusal>;

  // How long a render asking while a stopped one still winds down waits for
  // it to end. Ending FFmpeg and removing the work folder takes well under a
  // second; a page that was loaded again behind a crash asks for its export
  // at once, and must not be refused for the export its dead page started.
  static constexpr std::chrono::milliseconds stopped_render_wait{5000};

  // A render's place among the cancels, taken when its command is
  // dispatched, on the thread that handles the cancel command too: a cancel
  // counted after it is meant for this render, wherever the render is then
  // (its task not yet running, asking for the slot, or waiting for a stopped
  // render to end); one counted before it belongs to the render before.
  class Claim {
   private:
    friend class TimelineRenderState;
    explicit Claim(std::uint64_t cancels) : cancels_before_(cancels) {}
    std::uint64_t cancels_before_;
  };
  [[nodiscard]] Claim claim() {
    std::lock_guard lock(mutex_);
    return Claim(cancels_);
  }

  // Marks the render of `claim` as running, clears a cancel left from before
  // its claim and keeps the render's stop source (its command's
  // `stop_source()`). A cancel counted since its claim refuses it as
  // cancelled, at once or during its wait. A render that runs on refuses the
  // newcomer at once; one that was asked to stop (cancelled, or its page
  // ended) is waited for, at most `wait`; the asking render's own stop ends
  // that wait as a cancel does.
  Admission try_begin(const Claim& claim, std::stop_source render,
                      std::chrono::milliseconds wait = stopped_render_wait) {
    std::unique_lock lock(mutex_);
    const auto cancelled_since_claim = [&] { return cancels_ != claim.cancels_before_; };
    if (cancelled_since_claim()) return std::unexpected(Refusal::cancelled);
    if (timeline_render_busy_.load() && running_.stop_requested()) {
      ++waiting_;
      ended_.wait_for(lock, render.get_token(), wait,
                      [&] { return !timeline_render_busy_.load() || cancelled_since_claim(); });
      --waiting_;
      if (cancelled_since_claim() || render.stop_requested()) return std::unexpected(Refusal::cancelled);
      if (timeline_render_busy_.load()) {
        return std::unexpected(running_.stop_requested() ? Refusal::still_stopping : Refusal::busy);
      }
    }
    if (timeline_render_busy_.load()) return std::unexpected(Refusal::busy);
    timeline_render_busy_.store(true);
    timeline_render_cancelled_.store(false);
    running_ = std::move(render);
    return Admission(std::in_place, *this);
  }

  // Sets the cancel flag, which stays set until the next render begins, and
  // asks the running render, if any, to stop; a render waiting for a stopped
  // one to end hears it too.
  void request_cancel() {
    {
      std::lock_guard lock(mutex_);
      timeline_render_cancelled_.exchange(true);
      ++cancels_;
      running_.request_stop();
    }
    ended_.notify_all();
  }
  [[nodiscard]] bool timeline_render_cancelled() const { return timeline_render_cancelled_.load(); }
  [[nodiscard]] bool timeline_render_busy() const { return timeline_render_busy_.load(); }

#ifdef ZUVI_TEST_HOOKS
  // Test seam: how many renders wait for a stopped one to end, so that a
  // test can cancel once one is inside its wait.
  [[nodiscard]] int renders_waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
#endif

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
  // Orders a cancel against the claims and the admission of renders: a
  // cancel either comes before a render's claim (and is cleared with the
  // flag when it is admitted) or after it, and then refuses it at admission
  // or reaches its stop source. Admission and the end of a render take it too, so that a
  // render waiting for a stopped one hears its end.
  std::mutex mutex_;
  std::condition_variable_any ended_;
  std::stop_source running_{std::nostopstate};
  // Every cancel so far, and the renders inside their wait; under `mutex_`.
  std::uint64_t cancels_ = 0;
  int waiting_ = 0;
};

TimelineRenderState& timeline_render_state();

}  // namespace zuvi::timeline
