#pragma once

// The text file a user chose to write (the page exports layout files with
// the `write_text_file` command).

#include <string_view>

#include "core/command_error.hpp"

namespace zuvi::file_helpers {

// Writes `content` to the absolute `path` atomically (the previous file stays
// whole when the write fails), creating missing parent folders. A path
// holding a NUL, and a target that exists and is not a regular file (or a
// link to one), are refused with "Failed to write '{0}': {1}".
// "File path is empty.", "File path must be absolute.", "File path must
// include a file name.", "Failed to create '{0}': {1}", "Failed to write '{0}': {1}".
CommandResult<void> write_text_file(std::string_view path, std::string_view content);

}  // namespace zuvi::file_helpers
