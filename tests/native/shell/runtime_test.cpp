#include "shell/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zuvi::shell {
namespace {

using namespace std::chrono_literals;

TEST(Runtime, BlockingJobsGiveTheirValueOrWhyThereIsNone) {
  Runtime runtime;
  EXPECT_EQ(runtime.spawn_blocking([] { return 6 * 7; }).wait().value(), 42);
  EXPECT_TRUE(runtime.spawn_blocking([] {}).wait().has_value());

  auto threw = runtime.spawn_blocking([]() -> std::string { throw std::runtime_error("disk on fire"); }).wait();
  ASSERT_FALSE(threw);
  EXPECT_EQ(threw.error().kind, JobFailure::Kind::threw);
  EXPECT_EQ(threw.error().text, "disk on fire");

  auto odd = runtime.spawn_blocking([]() -> int { throw 5; }).wait();
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().text, "unknown exception");
}

TEST(Runtime, CancelledBeforeItStartsAJobNeverRuns) {
  Runtime runtime(Runtime::Options{1, 1, 10s});
  std::promise<void> release;
  auto gate = release.get_future().share();
  auto blocker = runtime.spawn_blocking([gate] { gate.wait(); });
  std::atomic<bool> ran{false};
  auto queued = runtime.spawn_blocking([&] {
    ran = true;
    return 1;
  });
  queued.cancel();
  release.set_value();
  auto result = queued.wait();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, JobFailure::Kind::cancelled);
  EXPECT_EQ(result.error().text, "job was cancelled");
  EXPECT_FALSE(ran);
  EXPECT_TRUE(blocker.wait());
}

TEST(Runtime, RunningWorkSeesItsStopRequest) {
  Runtime runtime;
  std::promise<void> started;
  auto job = runtime.spawn_blocking([&](std::stop_token token) {
    started.set_value();
    while (!token.stop_requested()) std::this_thread::sleep_for(1ms);
    return std::string("stopped");
  });
  started.get_future().wait();
  job.cancel();
  EXPECT_EQ(job.wait().value(), "stopped");

  std::atomic<bool> saw_stop{false};
  std::promise<void> task_started;
  TaskHandle task = runtime.spawn([&](std::stop_token token) {
    task_started.set_value();
    while (!token.stop_requested()) std::this_thread::sleep_for(1ms);
    saw_stop = true;
  });
  task_started.get_future().wait();
  EXPECT_FALSE(task.finished());
  task.cancel();
  task.wait();
  EXPECT_TRUE(task.finished());
  EXPECT_TRUE(saw_stop);
}

TEST(Runtime, TasksWaitingOnJobsCannotStarveTheJobs) {
  // More tasks than task workers, each waiting on a job that only finishes
  // when all jobs run at once: the blocking pool must grow past the task pool.
  constexpr int kJobs = 12;
  Runtime runtime(Runtime::Options{2, 32, 10s});
  std::barrier rendezvous(kJobs);
  std::atomic<int> finished{0};
  std::vector<JobHandle<int>> jobs;
  for (int i = 0; i < kJobs; ++i) {
    jobs.push_back(runtime.spawn_blocking([&rendezvous, i] {
      rendezvous.arrive_and_wait();
      return i;
    }));
  }
  std::latch tasks_done(2);
  for (int t = 0; t < 2; ++t) {
    runtime.spawn([&, t] {
      for (int i = t; i < kJobs; i += 2) {
        if (jobs[static_cast<std::size_t>(i)].wait().value() == i) ++finished;
      }
      tasks_done.count_down();
    });
  }
  tasks_done.wait();
  EXPECT_EQ(finished, kJobs);
}

TEST(Runtime, ShutdownDropsQueuedWorkAndReleasesItsClosures) {
  constexpr int kQueued = 5;
  auto drops = std::make_shared<std::atomic<int>>(0);
  std::atomic<int> runs{0};
  std::promise<void> release;
  auto gate = release.get_future().share();
  {
    Runtime runtime(Runtime::Options{1, 1, 10s});
    std::promise<void> busy;
    // Occupies the only task worker until every queued closure is gone.
    runtime.spawn([&busy, gate] {
      busy.set_value();
      gate.wait();
    });
    busy.get_future().wait();
    struct ReleaseWhenAllDropped {
      std::shared_ptr<std::atomic<int>> drops;
      std::promise<void>* release;
      ~ReleaseWhenAllDropped() {
        if (drops && ++*drops == kQueued) release->set_value();
      }
      ReleaseWhenAllDropped(std::shared_ptr<std::atomic<int>> d, std::promise<void>* r) : drops(std::move(d)), release(r) {}
      ReleaseWhenAllDropped(ReleaseWhenAllDropped&& other) noexcept
          : drops(std::move(other.drops)), release(other.release) {}
    };
    for (int i = 0; i < kQueued; ++i) {
      runtime.spawn([&runs, probe = ReleaseWhenAllDropped(drops, &release)] { ++runs; });
    }
  }
  EXPECT_EQ(drops->load(), kQueued);
  EXPECT_EQ(runs.load(), 0);
}

TEST(Runtime, ShutdownReachesAJobThatATaskWaitsOn) {
  // The job blocks until it is asked to stop; the task waiting on it would
  // hold up the join of the task workers if only the tasks were stopped first.
  std::promise<void> blocked;
  auto job_result = std::make_shared<std::promise<std::string>>();
  auto outcome = job_result->get_future();
  const auto start = std::chrono::steady_clock::now();
  {
    Runtime runtime;
    runtime.spawn([&runtime, &blocked, job_result] {
      auto job = runtime.spawn_blocking([&blocked](std::stop_token token) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        blocked.set_value();
        never.wait(lock, token, [] { return false; });
        return std::string("stopped");
      });
      job_result->set_value(job.wait().value_or("no value"));
    });
    blocked.get_future().wait();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(outcome.get(), "stopped");
}

TEST(Runtime, BlockingTasksRunBesideBusyTaskWorkers) {
  Runtime runtime(Runtime::Options{1, 4, 10s});
  std::promise<void> release;
  auto gate = release.get_future().share();
  runtime.spawn([gate] { gate.wait(); });
  std::promise<std::thread::id> ran;
  auto where = ran.get_future();
  TaskHandle task = runtime.spawn_blocking_task([&ran] { ran.set_value(std::this_thread::get_id()); });
  ASSERT_EQ(where.wait_for(5s), std::future_status::ready) << "the only task worker is busy";
  task.wait();
  EXPECT_TRUE(task.finished());
  release.set_value();
}

TEST(Runtime, TasksStoppedAtShutdownCanStillFinishTheirJobs) {
  std::atomic<int> job_value{0};
  {
    Runtime runtime;
    std::promise<void> started;
    runtime.spawn([&](std::stop_token token) {
      started.set_value();
      while (!token.stop_requested()) std::this_thread::sleep_for(1ms);
      job_value = runtime.spawn_blocking([] { return 7; }).wait().value_or(-1);
    });
    started.get_future().wait();
  }
  EXPECT_EQ(job_value.load(), 7);
}

// A caller that sends its next call only once the last one has answered, as
// the page does, while each answering thread is slow to come back to the pool
// (as a thread preempted on a busy machine is): every call finds the one
// thread of the first call free, and no other thread ever starts.
TEST(Runtime, AnswersLeftForAfterTheWorkReachACallerThatFindsTheThreadFree) {
  Runtime runtime(Runtime::Options{1, 64, 10s});
  struct SlowToLetGo {
    SlowToLetGo() = default;
    SlowToLetGo(SlowToLetGo&&) = default;
    SlowToLetGo& operator=(SlowToLetGo&&) = default;
    ~SlowToLetGo() { std::this_thread::sleep_for(2ms); }
  };
  constexpr int kCalls = 40;
  std::vector<std::thread::id> ran_on;
  for (int call = 0; call < kCalls; ++call) {
    std::promise<std::thread::id> answered;
    auto answer = answered.get_future();
    runtime.spawn_blocking_task([&answered, slow = SlowToLetGo{}] {
      Runtime::after_current_work([&answered, id = std::this_thread::get_id()] { answered.set_value(id); });
    });
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready) << call;
    ran_on.push_back(answer.get());
  }
  EXPECT_EQ(runtime.blocking_threads(), 1U);
  for (const auto& id : ran_on) EXPECT_EQ(id, ran_on.front());
}

TEST(Runtime, WorkLeftForAfterTheWorkRunsOnceInOrderAndAtOnceOffThePool) {
  Runtime runtime;
  std::mutex mutex;
  std::vector<std::string> order;
  const auto note = [&](std::string what) {
    std::lock_guard lock(mutex);
    order.push_back(std::move(what));
  };
  runtime
      .spawn_blocking([&] {
        Runtime::after_current_work([&] {
          note("first step");
          // A step that leaves another runs it in the same turn.
          Runtime::after_current_work([&] { note("nested step"); });
        });
        Runtime::after_current_work([] { throw std::runtime_error("a failing step harms nothing"); });
        Runtime::after_current_work([&] { note("last step"); });
        note("work");
      })
      .wait();
  // The job's value is set inside the work; its steps follow on that thread.
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard lock(mutex);
      if (order.size() == 4) break;
    }
    std::this_thread::sleep_for(1ms);
  }
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<std::string>{"work", "first step", "last step", "nested step"}));
  }
  bool ran = false;
  Runtime::after_current_work([&] { ran = true; });
  EXPECT_TRUE(ran) << "outside the pool a step runs at once";
  // The thread that ran the steps still takes work.
  EXPECT_EQ(runtime.spawn_blocking([] { return 3; }).wait().value_or(0), 3);
}

}  // namespace
}  // namespace zuvi::shell
