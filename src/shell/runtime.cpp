#include "shell/runtime.hpp"

#include <algorithm>

namespace zuvi::shell {

namespace detail {

void WorkState::mark_done() {
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  done_changed.notify_all();
}

void WorkState::wait_done() {
  std::unique_lock lock(mutex);
  done_changed.wait(lock, [&] { return done; });
}

namespace {

using Step = std::move_only_function<void()>;
// The steps that the work running on this pool thread left for later; none
// on any other thread.
thread_local std::vector<Step>* deferred_steps = nullptr;

void run_steps(std::vector<Step>& steps) {
  // A step may defer another; those run in the same turn.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    Step step = std::move(steps[i]);
    try {
      step();
    } catch (...) {
      // As with the work itself, nothing escapes into the pool.
    }
  }
  steps.clear();
}

}  // namespace

void ThreadPool::after_current_work(std::move_only_function<void()> step) {
  if (deferred_steps != nullptr) {
    deferred_steps->push_back(std::move(step));
    return;
  }
  try {
    step();
  } catch (...) {
  }
}

std::size_t ThreadPool::thread_count() {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

ThreadPool::ThreadPool(std::size_t min_threads, std::size_t max_threads, std::chrono::milliseconds keep_alive)
    : min_threads_(min_threads), max_threads_(std::max<std::size_t>(max_threads, std::max<std::size_t>(min_threads, 1))),
      keep_alive_(keep_alive) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < min_threads_; ++i) start_thread_locked();
}

ThreadPool::~ThreadPool() { shutdown(); }

void ThreadPool::start_thread_locked() {
  const std::size_t id = next_id_++;
  threads_.emplace(id, std::jthread([this, id] { worker(id); }));
}

void ThreadPool::submit(Work work) {
  std::vector<std::jthread> finished;
  bool wake = false;
  {
    std::unique_lock lock(mutex_);
    if (closed_) {
      lock.unlock();
      work.state->stop.request_stop();
      execute(work);  // drops it: the closure is destroyed unrun
      return;
    }
    queue_.push_back(std::move(work));
    if (idle_ >= queue_.size()) {
      wake = true;
    } else if (threads_.size() < max_threads_) {
      start_thread_locked();
    }
    finished.swap(retired_);
  }
  // Woken under the lock, the idle thread would only block again on it. An
  // idle thread that times out meanwhile still finds the work before it
  // retires.
  if (wake) queue_changed_.notify_one();
  // Threads that retired after idling have returned; joining is immediate.
  finished.clear();
}

void ThreadPool::execute(Work& work) {
  {
    auto run = std::move(work.run);
    const std::stop_token token = work.state->stop.get_token();
    if (!token.stop_requested() && run) {
      try {
        run(token);
      } catch (...) {
        // Work reports its own failures; nothing may escape into the pool.
      }
    }
  }
  work.state->mark_done();
}

void ThreadPool::worker(std::size_t id) {
  std::vector<Step> steps;
  deferred_steps = &steps;
  std::unique_lock lock(mutex_);
  while (true) {
    if (queue_.empty()) {
      if (closed_) return;
      ++idle_;
      bool timed_out = false;
      const auto ready = [&] { return closed_ || !queue_.empty(); };
      if (threads_.size() > min_threads_) {
        timed_out = !queue_changed_.wait_for(lock, keep_alive_, ready);
      } else {
        queue_changed_.wait(lock, ready);
      }
      --idle_;
      if (timed_out && !closed_) {
        // Hand our own thread object to whoever joins next; it cannot join itself.
        auto self = threads_.find(id);
        if (self != threads_.end()) {
          retired_.push_back(std::move(self->second));
          threads_.erase(self);
        }
        return;
      }
      continue;
    }
    Work work = std::move(queue_.front());
    queue_.pop_front();
    WorkState* state = work.state.get();
    running_.insert(state);
    lock.unlock();
    execute(work);
    lock.lock();
    running_.erase(state);
    if (!steps.empty()) {
      // Free from here on: work that the steps prompt (a reply lets the page
      // send its next call) is handed to this thread, which looks at the
      // queue before it waits, instead of starting a thread of its own.
      ++idle_;
      lock.unlock();
      run_steps(steps);
      lock.lock();
      --idle_;
    }
  }
}

void ThreadPool::stop_running() {
  std::lock_guard lock(mutex_);
  for (WorkState* state : running_) state->stop.request_stop();
}

void ThreadPool::shutdown() {
  std::deque<Work> dropped;
  std::map<std::size_t, std::jthread> threads;
  std::vector<std::jthread> retired;
  {
    std::lock_guard lock(mutex_);
    if (closed_ && threads_.empty() && retired_.empty()) return;
    closed_ = true;
    dropped.swap(queue_);
    for (WorkState* state : running_) state->stop.request_stop();
  }
  queue_changed_.notify_all();
  for (Work& work : dropped) {
    work.state->stop.request_stop();
    execute(work);
  }
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
    retired.swap(retired_);
  }
  threads.clear();  // joins
  retired.clear();
  // A thread that retired while we were joining has moved itself here.
  std::lock_guard lock(mutex_);
  retired_.clear();
}

}  // namespace detail

bool TaskHandle::finished() const {
  if (!state_) return true;
  std::lock_guard lock(state_->mutex);
  return state_->done;
}

Runtime::Runtime(Options options)
    : tasks_(std::max<std::size_t>(options.task_workers, 1), std::max<std::size_t>(options.task_workers, 1),
             std::chrono::milliseconds::max()),
      blocking_(0, std::max<std::size_t>(options.max_blocking_threads, 1), options.blocking_keep_alive) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  // A task waiting on a blocked job would otherwise hold up the join of the
  // task workers for as long as the job blocks.
  blocking_.stop_running();
  tasks_.shutdown();
  blocking_.shutdown();
}

}  // namespace zuvi::shell
