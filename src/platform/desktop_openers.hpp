#pragma once

// The desktop openers behind the commands: open a web address in the
// default browser, reveal a file in the file manager, open a file with its
// default application.

#include <filesystem>
#include <stop_token>
#include <string_view>

#include "core/command_error.hpp"

namespace zuvi::platform {

// "URL is required.", "URL is not valid.", "Only http and https URLs can be
// opened.", "Failed to open URL: {0}".
CommandResult<void> open_external_url(std::string_view url);

// Shows `path` selected in the file manager; the canonical path is used when
// it can be found, else the path as given. "Failed to reveal '{0}': {1}".
// Blocks while the file manager or the opener answers (see
// reveal_in_file_manager): run it on the blocking pool.
CommandResult<void> reveal_in_explorer(const std::filesystem::path& path, std::stop_token stop = {});

// Opens `path` (canonicalised the same way) with its default application.
// "Failed to open '{0}': {1}".
CommandResult<void> open_with_default_application(const std::filesystem::path& path);

}  // namespace zuvi::platform
