#pragma once

#include <functional>
#include <string>

#include "app_config/app_context.hpp"

namespace zuvi::host {

struct HostOptions {
  // Started by WebKitWebDriver: allow automation and hand it the main view.
  bool automation = false;
};

// Connects to the display; false when there is none.
bool init_toolkit(int* argc, char*** argv);

// Runs the window shell: creates the window "main" from the context when the
// event loop is ready, calls `setup` once after that, and returns the exit
// status when the window is gone.
int run_host(app_config::AppContext context, const HostOptions& options, std::function<void()> setup);

}  // namespace zuvi::host
