#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "core/download_progress.hpp"

namespace zuvi::test {

// The steady clock handed to a job that paces its reports, keeping what the
// job read from it. Such a job reads the clock, decides and reports on one
// thread, so a report callback finds in `last()` the instant its report was
// decided on, however late the callback itself runs: gaps between reports
// are judged as the job judged them, with no margin for a busy machine.
class DecisionClock {
 public:
  using Clock = std::chrono::steady_clock;

  [[nodiscard]] core::SteadyNowFn now() {
    return [this] {
      const Clock::time_point at = Clock::now();
      const std::lock_guard lock(mutex_);
      if (!first_) first_ = at;
      last_ = at;
      return at;
    };
  }

  // The first instant the job read, where pacing from its start counts from.
  [[nodiscard]] std::optional<Clock::time_point> first() const {
    const std::lock_guard lock(mutex_);
    return first_;
  }
  [[nodiscard]] std::optional<Clock::time_point> last() const {
    const std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<Clock::time_point> first_;
  std::optional<Clock::time_point> last_;
};

}  // namespace zuvi::test
