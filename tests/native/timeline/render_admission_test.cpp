// The admission of a render while another holds the one render slot: one
// that runs on refuses the newcomer at once; one that was asked to stop (its
// cancel, or the end of the page that started it) is waited for, bounded,
// so that a page loaded again behind a crash gets its export.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stop_token>
#include <thread>

#include "timeline/timeline_render_state.hpp"

namespace zuvi::timeline {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Admission {
  bool admitted;
  Clock::duration took;
};

class RenderAdmission : public ::testing::Test {
 protected:
  // Asks for the slot as a second render does, with `wait` as the bound.
  Admission ask(std::chrono::milliseconds wait, std::stop_source own = {}) {
    const auto start = Clock::now();
    auto second = state_.try_begin(std::move(own), wait);
    return {second.has_value(), Clock::now() - start};
  }

  TimelineRenderState state_;
  std::stop_source first_stop_;
  std::optional<TimelineRenderState::BusyGuard> first_ = state_.try_begin(first_stop_);
};

TEST_F(RenderAdmission, ARenderThatRunsOnRefusesTheNextAtOnce) {
  ASSERT_TRUE(first_);
  const Admission second = ask(5s);
  EXPECT_FALSE(second.admitted);
  EXPECT_LT(second.took, 1s) << "refused without waiting";
  EXPECT_FALSE(first_stop_.stop_requested()) << "the first is not disturbed";
}

TEST(RenderAdmissionAfterAStop, AStoppedRenderStillWindingDownIsWaitedFor) {
  for (const bool by_cancel : {false, true}) {
    SCOPED_TRACE(by_cancel ? "cancelled" : "its page ended");
    TimelineRenderState state;
    std::stop_source first_stop;
    std::optional<TimelineRenderState::BusyGuard> first = state.try_begin(first_stop);
    ASSERT_TRUE(first);
    if (by_cancel) {
      state.request_cancel();
    } else {
      first_stop.request_stop();
    }
    // The stopped render ends a moment later, as one ending FFmpeg does.
    std::jthread winding_down([&first] {
      std::this_thread::sleep_for(300ms);
      first.reset();
    });
    const auto start = Clock::now();
    auto second = state.try_begin(std::stop_source());
    const auto took = Clock::now() - start;
    EXPECT_TRUE(second);
    EXPECT_GE(took, 250ms) << "it waited for the first to end";
    EXPECT_LT(took, TimelineRenderState::stopped_render_wait);
    EXPECT_FALSE(state.timeline_render_cancelled()) << "a cancel of the first does not reach the second";
    second.reset();
    winding_down.join();
    EXPECT_FALSE(state.timeline_render_busy());
  }
}

TEST_F(RenderAdmission, TheWaitIsBounded) {
  ASSERT_TRUE(first_);
  first_stop_.request_stop();
  const Admission second = ask(400ms);
  EXPECT_FALSE(second.admitted);
  EXPECT_GE(second.took, 350ms);
  EXPECT_LT(second.took, 4s);
  EXPECT_TRUE(state_.timeline_render_busy()) << "the first still holds the slot";
}

TEST_F(RenderAdmission, TheAskingRendersOwnStopEndsItsWait) {
  ASSERT_TRUE(first_);
  first_stop_.request_stop();
  std::stop_source own;
  std::jthread stopping([&own] {
    std::this_thread::sleep_for(200ms);
    own.request_stop();
  });
  const Admission second = ask(30s, own);
  EXPECT_FALSE(second.admitted);
  EXPECT_LT(second.took, 10s);
}

}  // namespace
}  // namespace zuvi::timeline
