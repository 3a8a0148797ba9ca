// A stop either comes before the gated step, which then does not run, or its
// request returns only once the step has run; a step that hangs holds the
// request only for the gate's bound.
#include "core/stop_gate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace zuvi::core {
namespace {

using namespace std::chrono_literals;

// Waits, bounded, until `condition` holds.
template <class Condition>
bool within(std::chrono::milliseconds limit, Condition condition) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(StopGate, RunsTheStepUnlessTheStopCameFirst) {
  for (const bool stopped_first : {false, true}) {
    SCOPED_TRACE(stopped_first ? "stopped before the gate was made" : "never stopped");
    std::stop_source stop;
    if (stopped_first) stop.request_stop();
    StopGate gate(stop.get_token());
    int runs = 0;
    const auto answer = gate.run([&] { return ++runs; });
    EXPECT_EQ(answer, stopped_first ? std::nullopt : std::optional<int>(1));
    EXPECT_EQ(runs, stopped_first ? 0 : 1);
  }
  // Stopped after the gate was made, before the step: the stop is seen.
  std::stop_source stop;
  StopGate gate(stop.get_token());
  stop.request_stop();
  EXPECT_EQ(gate.run([] { return 7; }), std::nullopt);
  // A token that can never be stopped lets every step run.
  StopGate open_gate{std::stop_token()};
  EXPECT_EQ(open_gate.run([] { return 8; }), std::optional<int>(8));
}

// The request comes from another thread while the step runs: it returns only
// after the step has, so its requester never finds the step still to come.
TEST(StopGate, AStopThatComesWhileTheStepRunsReturnsOnlyOnceItHasRun) {
  std::stop_source stop;
  StopGate gate(stop.get_token());
  std::atomic<bool> step_done{false};
  std::atomic<bool> request_returned{false};
  std::optional<bool> done_when_returned;
  std::thread requester;
  const auto answer = gate.run([&] {
    requester = std::thread([&] {
      stop.request_stop();
      done_when_returned = step_done.load();
      request_returned = true;
    });
    // The request has begun once its flag is up; a request that does not wait
    // for the step returns meanwhile, well within the bound below.
    EXPECT_TRUE(within(10s, [&] { return stop.stop_requested(); }));
    (void)within(300ms, [&] { return request_returned.load(); });
    step_done = true;
    return 1;
  });
  requester.join();
  EXPECT_EQ(answer, std::optional<int>(1)) << "the step began before the stop and ran";
  EXPECT_EQ(done_when_returned, std::optional<bool>(true)) << "the stop request returned while the step ran";
}

// A step that hangs (a rename on a mount that stopped answering) holds the
// request, which may come from the window's main loop, only for the bound.
TEST(StopGate, AHangingStepHoldsTheRequestOnlyForTheBound) {
  std::stop_source stop;
  StopGate gate(stop.get_token(), 200ms);
  std::mutex mutex;
  std::condition_variable changed;
  bool inside = false;
  bool let_go = false;
  auto stepping = std::async(std::launch::async, [&] {
    return gate.run([&] {
      std::unique_lock lock(mutex);
      inside = true;
      changed.notify_all();
      changed.wait(lock, [&] { return let_go; });
      return 1;
    });
  });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return inside; }));
  }
  const auto started = std::chrono::steady_clock::now();
  auto requesting = std::async(std::launch::async, [&] { stop.request_stop(); });
  const bool returned = requesting.wait_for(20s) == std::future_status::ready;
  const auto waited = std::chrono::steady_clock::now() - started;
  {
    std::lock_guard lock(mutex);
    let_go = true;
  }
  changed.notify_all();
  EXPECT_TRUE(returned) << "the stop request waited for the hanging step past the bound";
  EXPECT_GE(waited, 200ms) << "the request did not wait for the step at all";
  requesting.wait();
  EXPECT_EQ(stepping.get(), std::optional<int>(1));
}

}  // namespace
}  // namespace zuvi::core
