/*
 * Scans the arguments for the automation switch and skips null entries and all others.
 */
#include "app_config/launch_options.hpp"

#include <string_view>

namespace zuvi::app_config {

std::expected<LaunchOptions, std::string> parse_launch_options(std::span<char* const> arguments) {
  LaunchOptions options;
  for (const char* argument : arguments) {
    if (argument == nullptr || std::string_view(argument) != "--automation") continue;
#ifdef ZUVI_TEST_HOOKS
    options.automation = true;
#else
    // The first match ends the scan, so the caller gets the error and no options.
    return std::unexpected(std::string("--automation is not available in this build."));
#endif
  }
  return options;
}

}  // namespace zuvi::app_config
