#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace zuvi::host {

// Runs `job` on the main loop, the one thread that may touch GTK and WebKit:
// at once when called there while the loop runs, otherwise queued to it.
// Unlike g_main_context_invoke it never runs the job on the calling thread:
// once the loop has ended, command bodies stopping at shut-down still answer
// from their own threads, and a job queued then is dropped with the loop.
void on_main_loop(std::move_only_function<void()> job);

// Queues `job` to the main loop, also when called there: it runs in a later
// turn of the loop, after what already waits.
void later_on_main_loop(std::move_only_function<void()> job);

// A shared object that holds WebKit or GLib references (a pending reply to
// the page): its owners may travel to any thread and let go there, but the
// object is always destroyed on the main loop, whichever owner lets go last.
template <class T, class... Args>
std::shared_ptr<T> make_main_loop_shared(Args&&... args) {
  return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T* object) {
    on_main_loop([owned = std::unique_ptr<T>(object)]() mutable { owned.reset(); });
  });
}

}  // namespace zuvi::host
