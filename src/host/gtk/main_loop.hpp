#pragma once

#include <functional>

namespace zuvi::host {

// Runs `job` on the main loop, the one thread that may touch GTK and WebKit:
// at once when called there while the loop runs, otherwise queued to it.
// Unlike g_main_context_invoke it never runs the job on the calling thread:
// once the loop has ended, command bodies stopping at shut-down still answer
// from their own threads, and a job queued then is dropped with the loop.
void on_main_loop(std::move_only_function<void()> job);

}  // namespace zuvi::host
