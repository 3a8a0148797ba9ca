#pragma once

// The default main context as the tests of main-loop code use it: owned for
// a scope as the running loop owns it, and drained of what waits there.

#include <glib.h>

namespace zuvi::test {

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

// Runs whatever waits on the default context, until nothing does.
inline void drain_default_context() {
  while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
  }
}

}  // namespace zuvi::test
