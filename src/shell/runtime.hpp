#pragma once

// The async runtime of the command surface: a small fixed pool of task
// workers for asynchronous commands and a growing pool for blocking jobs
// (file-system work, child processes, hashing). Tasks may wait on jobs; jobs
// never wait on tasks, so the two pools cannot starve each other.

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
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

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
  std::string text;  // the exception's message, or "job was cancelled"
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
    if (shared_) shared_->set(std::unexpected(JobFailure{JobFailure::Kind::cancelled, "job was cancelled"}));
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
    std::size_t max_blocking_threads = 64;
    std::chrono::milliseconds blocking_keep_alive{10'000};
  };

  Runtime() : Runtime(Options{}) {}
  explicit Runtime(Options options);
  // Stops the task workers first (their tasks may still be waiting on jobs),
  // then the blocking pool. Work that never ran is dropped, which its owner
  // observes through the destruction of its closure.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `task()` or `task(std::stop_token)` on a task worker.
  template <class F>
  TaskHandle spawn(F task) {
    auto state = std::make_shared<detail::WorkState>();
    detail::Work work{[task = std::move(task)](std::stop_token token) mutable {
                        if constexpr (std::is_invocable_v<F&, std::stop_token>) {
                          task(std::move(token));
                        } else {
                          task();
                        }
                      },
                      state};
    tasks_.submit(std::move(work));
    return TaskHandle(std::move(state));
  }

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
                          completer.set(std::unexpected(JobFailure{JobFailure::Kind::threw, "unknown exception"}));
                        }
                      },
                      state};
    blocking_.submit(std::move(work));
    return JobHandle<T>(std::move(result), TaskHandle(std::move(state)));
  }

 private:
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
