#pragma once

// The async runtime of the command surface: a small fixed pool of task
// workers for short work that never waits, and a growing pool for everything
// that may block (file-system work, child processes, hashing, network
// transfers). Asynchronous command bodies run on the blocking pool, so a
// body stuck on a slow server holds one thread of its own and never delays
// another command. Tasks may wait on jobs; jobs never wait on tasks, so the
// two pools cannot starve each other.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/command_run.hpp"

namespace zuvi::shell {

namespace detail {

// Shared between a queued piece of work, its handle and the pool.
struct WorkState {
  std::stop_source stop;
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;

  void mark_done();
  void wait_done();
};

struct Work {
  // Runs the work, or is destroyed without running when the work was
  // cancelled first or the pool had closed; owners rely on that destruction
  // to report the missed run.
  std::move_only_function<void(std::stop_token)> run;
  std::shared_ptr<WorkState> state;
};

class ThreadPool {
 public:
  ThreadPool(std::size_t min_threads, std::size_t max_threads, std::chrono::milliseconds keep_alive);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void submit(Work work);
  // Runs `step` once the pool thread that calls this has finished its work
  // and counts as free again, so that work submitted in answer to the step
  // finds that thread instead of starting another; called on any other
  // thread, runs `step` at once. The step must be short and never block.
  static void after_current_work(std::move_only_function<void()> step);
  // The threads that exist now, busy or idle.
  [[nodiscard]] std::size_t thread_count();
  // Asks the work running now to stop; the pool stays open.
  void stop_running();
  // Drops queued work, asks running work to stop and joins every thread.
  void shutdown();

 private:
  void start_thread_locked();
  void worker(std::size_t id);
  static void execute(Work& work);

  const std::size_t min_threads_;
  const std::size_t max_threads_;
  const std::chrono::milliseconds keep_alive_;

  std::mutex mutex_;
  std::condition_variable queue_changed_;
  std::deque<Work> queue_;
  std::unordered_set<WorkState*> running_;
  std::map<std::size_t, std::jthread> threads_;
  std::vector<std::jthread> retired_;
  std::size_t next_id_ = 0;
  std::size_t idle_ = 0;
  bool closed_ = false;
};

}  // namespace detail

// Why a blocking job gave no result.
struct JobFailure {
  enum class Kind { threw, cancelled };
  Kind kind;
  std::string text;  // the exception's message, or `cancelled_text`

  static constexpr std::string_view cancelled_text = core::job_cancelled_text;
  static constexpr std::string_view unknown_exception_text = core::job_unknown_exception_text;
};

// A cancellable handle of a task or job. Cancelling a piece of work that has
// not started yet means it never runs; a running one sees its stop token
// requested and decides itself how to end.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<detail::WorkState> state) : state_(std::move(state)) {}

  void cancel() const {
    if (state_) state_->stop.request_stop();
  }
  [[nodiscard]] bool finished() const;
  void wait() const {
    if (state_) state_->wait_done();
  }
  [[nodiscard]] bool valid() const { return state_ != nullptr; }

 private:
  std::shared_ptr<detail::WorkState> state_;
};

namespace detail {

template <class T>
struct JobResult {
  std::mutex mutex;
  std::condition_variable ready_changed;
  std::optional<std::expected<T, JobFailure>> result;

  void set(std::expected<T, JobFailure> value) {
    {
      std::lock_guard lock(mutex);
      if (result) return;
      result.emplace(std::move(value));
    }
    ready_changed.notify_all();
  }
};

// Owned by the job's closure: whatever happens to the closure, the waiting
// side gets exactly one result.
template <class T>
class JobCompleter {
 public:
  explicit JobCompleter(std::shared_ptr<JobResult<T>> shared) : shared_(std::move(shared)) {}
  JobCompleter(JobCompleter&& other) noexcept : shared_(std::move(other.shared_)) {}
  JobCompleter& operator=(JobCompleter&&) = delete;
  ~JobCompleter() {
    if (shared_) {
      shared_->set(std::unexpected(JobFailure{JobFailure::Kind::cancelled, std::string(JobFailure::cancelled_text)}));
    }
  }
  void set(std::expected<T, JobFailure> value) {
    if (shared_) shared_->set(std::move(value));
    shared_.reset();
  }

 private:
  std::shared_ptr<JobResult<T>> shared_;
};

}  // namespace detail

// The awaitable side of a blocking job.
template <class T>
class JobHandle {
 public:
  JobHandle(std::shared_ptr<detail::JobResult<T>> result, TaskHandle task)
      : result_(std::move(result)), task_(std::move(task)) {}

  // Blocks until the job has ended; call once.
  std::expected<T, JobFailure> wait() {
    std::unique_lock lock(result_->mutex);
    result_->ready_changed.wait(lock, [&] { return result_->result.has_value(); });
    return std::move(*result_->result);
  }
  // The same, unless `stop` is requested first: then none, and the job runs
  // on with nobody waiting for its result.
  std::optional<std::expected<T, JobFailure>> wait(std::stop_token stop) {
    // Registered before the lock is taken: it runs at once, on this thread,
    // when the stop was requested already.
    const std::stop_callback wake(stop, [result = result_] {
      std::lock_guard lock(result->mutex);
      result->ready_changed.notify_all();
    });
    std::unique_lock lock(result_->mutex);
    result_->ready_changed.wait(lock, [&] { return result_->result.has_value() || stop.stop_requested(); });
    if (!result_->result) return std::nullopt;
    return std::move(*result_->result);
  }
  void cancel() const { task_.cancel(); }
  [[nodiscard]] const TaskHandle& task() const { return task_; }

 private:
  std::shared_ptr<detail::JobResult<T>> result_;
  TaskHandle task_;
};

class Runtime {
 public:
  struct Options {
    std::size_t task_workers = 4;
    // Every running asynchronous command holds one blocking thread (a
    // download may hold it for minutes), so the cap is far above what a
    // session runs at once; idle threads retire after the keep-alive.
    std::size_t max_blocking_threads = 512;
    std::chrono::milliseconds blocking_keep_alive{10'000};
  };

  Runtime() : Runtime(Options{}) {}
  explicit Runtime(Options options);
  // Shuts down; see `shutdown`.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Asks every running task and job to stop, drops the queued ones (their
  // owners observe that through the destruction of the closures) and joins
  // every thread. The task workers are joined first, and a job that a
  // stopping task starts still runs, so a task can finish its clean-up; then
  // the blocking pool closes. Work submitted afterwards is dropped. Returns
  // once all running work has ended, so work that blocks must watch its stop
  // token. Safe to call more than once.
  void shutdown();

  // Runs `task()` or `task(std::stop_token)` on a task worker. The task must
  // not wait on the network, a child process or a large file.
  template <class F>
  TaskHandle spawn(F task) {
    return submit(tasks_, std::move(task));
  }

  // Runs `task()` or `task(std::stop_token)` on the blocking pool, where it
  // may wait as long as its work takes; nothing waits for it.
  template <class F>
  TaskHandle spawn_blocking_task(F task) {
    return submit(blocking_, std::move(task));
  }

  // See ThreadPool::after_current_work: an answer sent this way reaches its
  // caller only once the thread that computed it is free for the next call.
  static void after_current_work(std::move_only_function<void()> step) {
    detail::ThreadPool::after_current_work(std::move(step));
  }
  [[nodiscard]] std::size_t blocking_threads() { return blocking_.thread_count(); }

  // Runs `job()` or `job(std::stop_token)` on the blocking pool; its value,
  // or why there is none (it threw, or it was cancelled before it ran), comes
  // back through the handle.
  template <class F>
  auto spawn_blocking(F job) {
    using Raw = std::conditional_t<std::is_invocable_v<F&, std::stop_token>,
                                   std::invoke_result<F&, std::stop_token>, std::invoke_result<F&>>;
    using T = typename Raw::type;
    auto result = std::make_shared<detail::JobResult<T>>();
    auto state = std::make_shared<detail::WorkState>();
    detail::Work work{[job = std::move(job), completer = detail::JobCompleter<T>(result)](
                          std::stop_token token) mutable {
                        try {
                          if constexpr (std::is_void_v<T>) {
                            invoke_job(job, token);
                            completer.set({});
                          } else {
                            completer.set(invoke_job(job, token));
                          }
                        } catch (const std::exception& error) {
                          completer.set(std::unexpected(JobFailure{JobFailure::Kind::threw, error.what()}));
                        } catch (...) {
                          completer.set(std::unexpected(
                              JobFailure{JobFailure::Kind::threw, std::string(JobFailure::unknown_exception_text)}));
                        }
                      },
                      state};
    blocking_.submit(std::move(work));
    return JobHandle<T>(std::move(result), TaskHandle(std::move(state)));
  }

 private:
  template <class F>
  static TaskHandle submit(detail::ThreadPool& pool, F task) {
    auto state = std::make_shared<detail::WorkState>();
    detail::Work work{[task = std::move(task)](std::stop_token token) mutable {
                        if constexpr (std::is_invocable_v<F&, std::stop_token>) {
                          task(std::move(token));
                        } else {
                          task();
                        }
                      },
                      state};
    pool.submit(std::move(work));
    return TaskHandle(std::move(state));
  }

  template <class F>
  static decltype(auto) invoke_job(F& job, std::stop_token& token) {
    if constexpr (std::is_invocable_v<F&, std::stop_token>) {
      return job(token);
    } else {
      return job();
    }
  }

  detail::ThreadPool tasks_;
  detail::ThreadPool blocking_;
};

}  // namespace zuvi::shell
