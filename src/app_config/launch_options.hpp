#pragma once

#include <expected>
#include <span>
#include <string>

namespace zuvi::app_config {

struct LaunchOptions {
  // Started by WebKitWebDriver: allow automation and hand it the main view.
  bool automation = false;
};

// Reads the command line (without the program name). Arguments it does not
// know are left to the toolkit. "--automation" lifts the window's navigation
// lock and hands the view to a driver, so only builds with test hooks accept
// it; elsewhere it is refused with "--automation is not available in this build.".
std::expected<LaunchOptions, std::string> parse_launch_options(std::span<char* const> arguments);

}  // namespace zuvi::app_config
