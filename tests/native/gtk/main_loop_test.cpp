// Answers reach the page only from the main loop: a job handed over from
// another thread waits for the loop, even when no loop runs to take it.

#include "host/gtk/main_loop.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "gtk/owned_context.hpp"
#include "host/gtk/host_state.hpp"

namespace zuvi::host {
namespace {

using test::drain_default_context;
using test::OwnedContext;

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

// Stands for a pending reply to the page: notes where it is answered and
// where it is released.
struct ReleaseProbe {
  struct Notes {
    std::atomic<int> answered{0};
    std::atomic<int> answered_off_loop{0};
    std::atomic<int> released{0};
    std::atomic<int> released_off_loop{0};
  };
  explicit ReleaseProbe(Notes& notes) : notes(notes) {}
  ~ReleaseProbe() {
    ++notes.released;
    if (g_main_context_is_owner(g_main_context_default()) == FALSE) ++notes.released_off_loop;
  }
  void finish(zuvi::CommandOutcome) {
    ++notes.answered;
    if (g_main_context_is_owner(g_main_context_default()) == FALSE) ++notes.answered_off_loop;
  }
  Notes& notes;
};

// A worker answers, the loop delivers the answer and lets go of its copy,
// and only then does the worker drop its reply function: the last owner is
// the worker, yet the object is released on the loop.
TEST(MainLoopShared, TheLastOwnerOnAWorkerStillReleasesOnTheLoop) {
  OwnedContext owned;
  ASSERT_TRUE(owned.acquired());
  drain_default_context();
  ReleaseProbe::Notes notes;
  shell::ReplyFn reply = reply_on_main_loop(make_main_loop_shared<ReleaseProbe>(notes), [] {});
  std::atomic<bool> loop_let_go{false};
  std::thread worker([reply = std::move(reply), &loop_let_go]() mutable {
    reply(zuvi::CommandReply::json("1"));
    // Holds its copy until the loop has delivered the answer and let go of its own.
    while (!loop_let_go) std::this_thread::yield();
  });
  while (notes.answered == 0) drain_default_context();
  drain_default_context();
  // The worker's copy is now the only one left.
  EXPECT_EQ(notes.released, 0);
  loop_let_go = true;
  worker.join();
  EXPECT_EQ(notes.released_off_loop, 0);
  drain_default_context();
  EXPECT_EQ(notes.released, 1);
  EXPECT_EQ(notes.released_off_loop, 0);
  EXPECT_EQ(notes.answered_off_loop, 0);
}

// Thousands of answers from several workers at once, as async commands give
// them: every object is answered and released on the loop.
TEST(MainLoopShared, ManyAnswersFromManyWorkersAreAllReleasedOnTheLoop) {
  OwnedContext owned;
  ASSERT_TRUE(owned.acquired());
  drain_default_context();
  ReleaseProbe::Notes notes;
  constexpr int workers = 8;
  constexpr int per_worker = 500;
  std::vector<std::vector<shell::ReplyFn>> replies(workers);
  for (auto& batch : replies) {
    for (int i = 0; i < per_worker; ++i)
      batch.push_back(reply_on_main_loop(make_main_loop_shared<ReleaseProbe>(notes), [] {}));
  }
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (auto& batch : replies) {
    threads.emplace_back([&done, batch = std::move(batch)]() mutable {
      for (shell::ReplyFn& reply : batch) {
        reply(zuvi::CommandReply::json("1"));
        // Dropped at once: a race with the loop over who lets go last.
        shell::ReplyFn().swap(reply);
      }
      ++done;
    });
  }
  while (done < workers) drain_default_context();
  for (std::thread& thread : threads) thread.join();
  drain_default_context();
  EXPECT_EQ(notes.released, workers * per_worker);
  EXPECT_EQ(notes.released_off_loop, 0);
  EXPECT_EQ(notes.answered_off_loop, 0);
}

}  // namespace
}  // namespace zuvi::host
