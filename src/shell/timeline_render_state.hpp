#pragma once

#include <atomic>
#include <optional>

namespace zuvi::shell {

// The process-wide busy and cancel flags of the timeline render: one render
// at a time, cancelled from a synchronous command while it runs in a task.
class TimelineRenderState {
 public:
  // Held by the running render; its end frees the busy flag.
  class BusyGuard {
   public:
    explicit BusyGuard(TimelineRenderState& state) : state_(&state) {}
    BusyGuard(BusyGuard&& other) noexcept : state_(other.state_) { other.state_ = nullptr; }
    BusyGuard& operator=(BusyGuard&&) = delete;
    ~BusyGuard() {
      if (state_ != nullptr) state_->busy_.store(false);
    }

   private:
    TimelineRenderState* state_;
  };

  // Marks a render as running and clears a cancel left from before; nothing
  // when one already runs.
  std::optional<BusyGuard> try_begin() {
    bool expected = false;
    if (!busy_.compare_exchange_strong(expected, true)) return std::nullopt;
    cancel_.store(false);
    return std::optional<BusyGuard>(std::in_place, *this);
  }

  // Sets the cancel flag; it stays set until the next render begins.
  void request_cancel() { cancel_.exchange(true); }
  [[nodiscard]] bool cancel_requested() const { return cancel_.load(); }
  [[nodiscard]] bool busy() const { return busy_.load(); }

 private:
  std::atomic<bool> busy_{false};
  std::atomic<bool> cancel_{false};
};

TimelineRenderState& timeline_render_state();

}  // namespace zuvi::shell
