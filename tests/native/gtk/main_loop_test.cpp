// Answers reach the page only from the main loop: a job handed over from
// another thread waits for the loop, even when no loop runs to take it.

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "host/gtk/main_loop.hpp"

namespace zuvi::host {
namespace {

// Owns the default context for the test's scope, as a running loop does.
class OwnedContext {
 public:
  OwnedContext() { acquired_ = g_main_context_acquire(g_main_context_default()) != FALSE; }
  ~OwnedContext() {
    if (acquired_) g_main_context_release(g_main_context_default());
  }
  OwnedContext(const OwnedContext&) = delete;
  OwnedContext& operator=(const OwnedContext&) = delete;
  [[nodiscard]] bool acquired() const { return acquired_; }

 private:
  bool acquired_ = false;
};

void drain_default_context() {
  while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
  }
}

TEST(MainLoop, RunsAtOnceOnTheLoopsOwnThread) {
  OwnedContext owned;
  ASSERT_TRUE(owned.acquired());
  bool ran = false;
  on_main_loop([&] { ran = true; });
  EXPECT_TRUE(ran);
}

// With the loop running or not (shut-down), a job from another thread never
// runs on that thread: it runs on the thread that next iterates the loop.
TEST(MainLoop, JobsFromOtherThreadsRunOnlyOnTheLoop) {
  for (const bool loop_owned : {true, false}) {
    SCOPED_TRACE(loop_owned ? "loop owned" : "loop ended");
    drain_default_context();
    std::thread::id ran_on;
    int runs = 0;
    {
      std::optional<OwnedContext> owned;
      if (loop_owned) owned.emplace();
      std::thread([&] {
        on_main_loop([&] {
          ran_on = std::this_thread::get_id();
          ++runs;
        });
      }).join();
      EXPECT_EQ(runs, 0);
    }
    drain_default_context();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
  }
}

}  // namespace
}  // namespace zuvi::host
