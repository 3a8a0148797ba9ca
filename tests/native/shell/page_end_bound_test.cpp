// A page's end runs on the window's main loop. Each download of the page
// that is placing its file holds the end until the file has its name, but a
// placement that hangs (a rename on a mount that stopped answering) holds it
// only for the gate's bound: one bound for the whole end, however many hang.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "core/stop_gate.hpp"
#include "shell/page_life.hpp"

namespace zuvi::shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Steps that hang until the test lets them all go.
class HangingSteps {
 public:
  ~HangingSteps() { let_go(); }

  int step() {
    std::unique_lock lock(mutex_);
    ++inside_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return let_go_; });
    return 1;
  }
  [[nodiscard]] bool inside(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return inside_ == count; });
  }
  void let_go() {
    {
      std::lock_guard lock(mutex_);
      let_go_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int inside_ = 0;
  bool let_go_ = false;
};

TEST(PageEnd, HangingPlacementsHoldItsStopOneBoundInAll) {
  constexpr auto kBound = 400ms;
  for (const int placements : {1, 2, 4}) {
    SCOPED_TRACE(std::to_string(placements) + " hanging placements");
    auto page = std::make_shared<PageLife>();
    HangingSteps steps;
    // Each download of the page with its own stop source, as each command has.
    std::vector<std::stop_source> stops(static_cast<std::size_t>(placements));
    std::vector<std::unique_ptr<PageLife::Running>> running;
    std::vector<std::unique_ptr<core::StopGate>> gates;
    std::vector<std::future<std::optional<int>>> placing;
    for (std::stop_source& stop : stops) {
      running.push_back(page->enter(PageWork::media_download, stop));
      gates.push_back(std::make_unique<core::StopGate>(stop.get_token(), kBound));
      placing.push_back(std::async(std::launch::async, [&steps, gate = gates.back().get()] {
        return gate->run([&steps] { return steps.step(); });
      }));
    }
    ASSERT_TRUE(steps.inside(placements));

    const auto started = Clock::now();
    const StoppedWork stopped = page->end();
    const auto took = Clock::now() - started;
    steps.let_go();
    for (auto& placed : placing) EXPECT_EQ(placed.get(), std::optional<int>(1)) << "a placement under way runs";
    EXPECT_EQ(stopped.count(PageWork::media_download), static_cast<std::size_t>(placements));
    EXPECT_GE(took, kBound) << "the end did not wait for the placements";
    // A bound for each placement, one after another, would be placements x kBound.
    EXPECT_LT(took, 2 * kBound) << "the end waited "
                                << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  }
}

}  // namespace
}  // namespace zuvi::shell
