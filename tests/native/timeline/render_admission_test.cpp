// The admission of a render while another holds the one render slot: one
// that runs on refuses the newcomer at once; one that was asked to stop (its
// cancel, or the end of the page that started it) is waited for, bounded,
// so that a page loaded again behind a crash gets its export. A cancel
// during that wait is the waiting render's own: it ends as cancelled.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <ostream>
#include <stop_token>
#include <thread>
#include <utility>

#include "timeline/timeline_render_state.hpp"

namespace zuvi::timeline {

void PrintTo(TimelineRenderState::Refusal refusal, std::ostream* out) {
  switch (refusal) {
    case TimelineRenderState::Refusal::busy: *out << "busy"; return;
    case TimelineRenderState::Refusal::still_stopping: *out << "still_stopping"; return;
    case TimelineRenderState::Refusal::cancelled: *out << "cancelled"; return;
  }
}

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Refusal = TimelineRenderState::Refusal;

// How the first render was stopped: by a cancel, or by the end of its page.
enum class Stop { cancel, page };

class RenderAdmission : public ::testing::Test {
 protected:
  // A first render takes the slot.
  void begin_first() {
    first_.reset();
    first_stop_ = std::stop_source();
    first_.emplace(state_.try_begin(state_.claim(), first_stop_));
    ASSERT_TRUE(*first_);
  }

  void stop_first(Stop how) {
    if (how == Stop::cancel) {
      state_.request_cancel();
    } else {
      first_stop_.request_stop();
    }
  }

  // Dispatches a second render here, as the main thread does, and asks for
  // the slot on another thread, as its task does, with `wait` as the bound.
  std::future<TimelineRenderState::Admission> ask(std::chrono::milliseconds wait, std::stop_source own = {}) {
    return std::async(std::launch::async, [this, claim = state_.claim(), wait, own = std::move(own)] {
      return state_.try_begin(claim, own, wait);
    });
  }

  // Waits, bounded, until `count` renders are inside their wait.
  [[nodiscard]] bool waiting(int count) {
    const auto until = Clock::now() + 20s;
    while (state_.renders_waiting() != count) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  static bool answered(std::future<TimelineRenderState::Admission>& second) {
    return second.wait_for(20s) == std::future_status::ready;
  }

  static const char* name(Stop how) { return how == Stop::cancel ? "the first was cancelled" : "the first's page ended"; }

  TimelineRenderState state_;
  std::stop_source first_stop_;
  std::optional<TimelineRenderState::Admission> first_;
};

TEST_F(RenderAdmission, ARenderThatRunsOnRefusesTheNextAtOnce) {
  begin_first();
  const auto start = Clock::now();
  const auto second = state_.try_begin(state_.claim(), std::stop_source(), 60s);
  EXPECT_LT(Clock::now() - start, 10s) << "refused without waiting";
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), Refusal::busy);
  EXPECT_FALSE(first_stop_.stop_requested()) << "the first is not disturbed";
  EXPECT_FALSE(state_.timeline_render_cancelled());
}

// The first was stopped before the second asked: that cancel was the
// first's, and is cleared when the second is admitted.
TEST_F(RenderAdmission, AStoppedRenderStillWindingDownIsWaitedFor) {
  for (const Stop how : {Stop::cancel, Stop::page}) {
    SCOPED_TRACE(name(how));
    begin_first();
    stop_first(how);
    std::stop_source own;
    auto second = ask(60s, own);
    ASSERT_TRUE(waiting(1)) << "the second did not wait";
    first_.reset();
    ASSERT_TRUE(answered(second));
    {
      const auto admitted = second.get();
      ASSERT_TRUE(admitted) << ::testing::PrintToString(admitted.error());
      EXPECT_FALSE(state_.timeline_render_cancelled()) << "a cancel of the first does not reach the second";
      EXPECT_FALSE(own.stop_requested());
      EXPECT_TRUE(state_.timeline_render_busy());
    }
    EXPECT_FALSE(state_.timeline_render_busy());
  }
}

// A cancel with no render running stays set until the next render begins,
// which it neither refuses nor stops: whether the slot is free, or held by
// a render that its page stopped and that the next one waits for.
TEST_F(RenderAdmission, ACancelLeftFromBeforeDoesNotReachTheNextRender) {
  for (const bool slot_held : {false, true}) {
    SCOPED_TRACE(slot_held ? "the next waits for a stopped render" : "the slot is free");
    state_.request_cancel();
    ASSERT_TRUE(state_.timeline_render_cancelled());
    std::stop_source own;
    std::future<TimelineRenderState::Admission> next;
    if (slot_held) {
      begin_first();
      state_.request_cancel();  // left from before the next render asks, as is the first's
      stop_first(Stop::page);
      next = ask(60s, own);
      ASSERT_TRUE(waiting(1));
      first_.reset();
    } else {
      next = ask(60s, own);
    }
    ASSERT_TRUE(answered(next));
    const auto admitted = next.get();
    ASSERT_TRUE(admitted) << ::testing::PrintToString(admitted.error());
    EXPECT_FALSE(state_.timeline_render_cancelled());
    EXPECT_FALSE(own.stop_requested());
  }
}

// The export was dispatched, and a cancel came before its task asked for the
// slot: the cancel is this export's, wherever the slot stands then, and it
// is refused at once. (A cancel counted before the dispatch belongs to the
// render before: above.)
TEST_F(RenderAdmission, ACancelAfterTheRenderWasDispatchedIsItsOwn) {
  enum class Slot { free, held_by_a_stopped_render, held_by_a_running_render };
  const std::pair<Slot, const char*> slots[] = {{Slot::free, "the slot is free"},
                                                {Slot::held_by_a_stopped_render, "a stopped render holds the slot"},
                                                {Slot::held_by_a_running_render, "a running render holds the slot"}};
  for (const auto& [slot, name] : slots) {
    SCOPED_TRACE(name);
    if (slot != Slot::free) begin_first();
    if (slot == Slot::held_by_a_stopped_render) stop_first(Stop::page);
    const auto claim = state_.claim();
    state_.request_cancel();
    std::stop_source own;
    const auto start = Clock::now();
    const auto refused = state_.try_begin(claim, own, 60s);
    EXPECT_LT(Clock::now() - start, 10s) << "refused without waiting";
    ASSERT_FALSE(refused) << "admitted as a normal render";
    EXPECT_EQ(refused.error(), Refusal::cancelled);
    EXPECT_TRUE(state_.timeline_render_cancelled()) << "the flag stays set until a render is admitted";
    if (slot == Slot::held_by_a_running_render) {
      EXPECT_TRUE(first_stop_.stop_requested()) << "the running one stops too";
    }
    first_.reset();
    EXPECT_FALSE(state_.timeline_render_busy());
  }
}

// The reported fault: an export asked while a stopped one winds down, a
// Cancel while it waits, then the stopped one ends. The Cancel answered OK,
// so the waiting export must end as cancelled, not run.
TEST_F(RenderAdmission, ACancelWhileARenderWaitsReachesIt) {
  for (const Stop how : {Stop::cancel, Stop::page}) {
    SCOPED_TRACE(name(how));
    begin_first();
    stop_first(how);
    auto second = ask(60s);
    ASSERT_TRUE(waiting(1)) << "the second did not wait";
    state_.request_cancel();
    first_.reset();
    ASSERT_TRUE(answered(second));
    const auto refused = second.get();
    ASSERT_FALSE(refused) << "admitted as a normal render";
    EXPECT_EQ(refused.error(), Refusal::cancelled);
    EXPECT_TRUE(state_.timeline_render_cancelled()) << "the flag stays set until a render is admitted";
    EXPECT_FALSE(state_.timeline_render_busy());
  }
}

// The cancel ends the wait itself: the waiting render answers while the
// stopped one still holds the slot, long before the bound.
TEST_F(RenderAdmission, ACancelEndsTheWaitAtOnce) {
  begin_first();
  stop_first(Stop::page);
  auto second = ask(60s);
  ASSERT_TRUE(waiting(1));
  state_.request_cancel();
  ASSERT_TRUE(answered(second)) << "the cancel did not end the wait";
  const auto refused = second.get();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), Refusal::cancelled);
  EXPECT_TRUE(state_.timeline_render_busy()) << "the first still holds the slot";
}

// A wait that runs out while the stopped render still ends is refused with
// words of its own, not as if a render ran on.
TEST_F(RenderAdmission, AWaitThatRunsOutIsRefusedAsStillStopping) {
  for (const Stop how : {Stop::cancel, Stop::page}) {
    SCOPED_TRACE(name(how));
    begin_first();
    stop_first(how);
    const auto start = Clock::now();
    const auto refused = state_.try_begin(state_.claim(), std::stop_source(), 400ms);
    const auto took = Clock::now() - start;
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), Refusal::still_stopping);
    EXPECT_GE(took, 400ms);
    EXPECT_LT(took, 30s);
    EXPECT_TRUE(state_.timeline_render_busy()) << "the first still holds the slot";
  }
}

// The page that asked for the waiting render ended: its wait ends and it is
// refused as a cancelled render.
TEST_F(RenderAdmission, TheAskingRendersOwnStopEndsItsWait) {
  begin_first();
  stop_first(Stop::page);
  std::stop_source own;
  auto second = ask(60s, own);
  ASSERT_TRUE(waiting(1));
  own.request_stop();
  ASSERT_TRUE(answered(second)) << "the wait went on";
  const auto refused = second.get();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), Refusal::cancelled);
  EXPECT_TRUE(state_.timeline_render_busy()) << "the first still holds the slot";
}

}  // namespace
}  // namespace zuvi::timeline
