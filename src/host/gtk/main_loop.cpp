/*
 * Runs a job directly when the calling thread owns the default GLib context, and otherwise wraps
 * it in a one-shot idle source attached to that context.
 */
#include "host/gtk/main_loop.hpp"

#include <glib.h>

#include <utility>

namespace zuvi::host {

void on_main_loop(std::move_only_function<void()> job) {
  if (g_main_context_is_owner(g_main_context_default())) {
    job();
    return;
  }
  later_on_main_loop(std::move(job));
}

void later_on_main_loop(std::move_only_function<void()> job) {
  GMainContext* context = g_main_context_default();
  using Job = std::move_only_function<void()>;
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority, at which busy default-priority sources could keep
  // delaying the job.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<Job*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Job(std::move(job)), [](gpointer data) { delete static_cast<Job*>(data); });
  g_source_attach(source, context);
  g_source_unref(source);
}

}  // namespace zuvi::host
