#pragma once

// Orders a stop request against the one step that makes a piece of work
// final, such as a downloaded file taking its real name. Looking at the stop
// and then taking the step leaves a gap: a stop that comes between them is
// answered by work that went on to finish. Through a gate, a stop either
// comes first, and the step does not run, or its request waits until the
// step has run, so whoever asked for the stop finds the work either undone
// or done, never done after the request returned.
//
// The request waits inside the stop source's callbacks, on the requesting
// thread (the window's main loop when a page ends): a step that hangs (a
// rename on a mount that stopped answering) holds it at most `wait_bound`,
// after which the request returns and the step may still finish. A request
// that reaches many gates at once (a page's end stops each of its
// downloads) holds one bound in all inside a StopRequestScope.

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace zuvi::core {

// The moments of a gated step that the test seam below sees.
enum class GateMoment {
  deciding,  // right before the gate looks for a stop
  ran,       // the step has run and the gate is open again
};

#ifdef ZUVI_TEST_HOOKS
// Test seam: called at each moment of every gate's step, on the step's
// thread, outside the gate's lock (so it may request the stop itself).
void set_stop_gate_observer(void (*observer)(GateMoment moment));
void observe_stop_gate(GateMoment moment);
#else
inline void observe_stop_gate(GateMoment) {}
#endif

// One stop request that reaches many gates, made on this thread while the
// scope lives (the page's end, which requests each download's stop in turn
// on the window's main loop). The gates share one deadline, fixed by the
// first of them to wait: N placements that hang hold the request one bound
// in all, not N bounds one after another.
class StopRequestScope {
 public:
  StopRequestScope() : outer_(std::exchange(current_, this)) {}
  ~StopRequestScope() { current_ = outer_; }
  StopRequestScope(const StopRequestScope&) = delete;
  StopRequestScope& operator=(const StopRequestScope&) = delete;

  // Until when a gate of this thread may wait that would wait until `own`
  // by itself.
  static std::chrono::steady_clock::time_point wait_until(std::chrono::steady_clock::time_point own) {
    if (current_ == nullptr) return own;
    if (!current_->deadline_) current_->deadline_ = own;
    return std::min(*current_->deadline_, own);
  }

 private:
  static inline thread_local StopRequestScope* current_ = nullptr;
  StopRequestScope* outer_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};

class StopGate {
 public:
  static constexpr std::chrono::milliseconds default_wait_bound{2000};

  explicit StopGate(std::stop_token stop, std::chrono::milliseconds wait_bound = default_wait_bound)
      : stop_(std::move(stop)), wait_bound_(wait_bound), waiter_(stop_, Waiter{this}) {}
  StopGate(const StopGate&) = delete;
  StopGate& operator=(const StopGate&) = delete;

  // Runs `step` unless a stop was requested first: its answer, or none when
  // the stop came first. Never call it from inside `step`.
  template <class Step>
  std::optional<std::invoke_result_t<Step&>> run(Step&& step) {
    std::optional<std::invoke_result_t<Step&>> answer;
    observe_stop_gate(GateMoment::deciding);
    {
      std::unique_lock lock(mutex_);
      // The stop's flag is set before its callbacks run: a request that
      // began already is seen here even while its callback still waits.
      if (stop_.stop_requested()) return answer;
      answer.emplace(step());
    }
    observe_stop_gate(GateMoment::ran);
    return answer;
  }

 private:
  // Holds a stop request until the step in flight, if any, has run.
  struct Waiter {
    StopGate* gate;
    void operator()() const {
      const auto until = StopRequestScope::wait_until(std::chrono::steady_clock::now() + gate->wait_bound_);
      if (gate->mutex_.try_lock_until(until)) gate->mutex_.unlock();
    }
  };

  std::stop_token stop_;
  std::chrono::milliseconds wait_bound_;
  std::timed_mutex mutex_;
  // Last: registered once the lock exists (a stop requested already runs
  // the callback at once), and gone before it.
  std::stop_callback<Waiter> waiter_;
};

}  // namespace zuvi::core
