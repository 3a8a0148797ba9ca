#pragma once

// The text file a user chose to write (the page exports layout files with
// the `write_text_file` command).

#include <string_view>

#include "core/command_error.hpp"

namespace zuvi::file_helpers {

// Writes `content` to the absolute `path` atomically (the previous file stays
// whole when the write fails), creating missing parent folders. A link at
// the path is written through to its file, which keeps the link (outside a
// workflow folder or the application's own folders, where it is replaced:
// final_link_for_chosen_path). A path holding a NUL, a target that exists
// and is not a regular file, and a link that does not lead to one (dangling,
// a loop, a folder, a FIFO or device) are refused with "Failed to write
// '{0}': {1}".
// "File path is empty.", "File path must be absolute.", "File path must
// include a file name.", "Failed to create '{0}': {1}", "Failed to write '{0}': {1}".
CommandResult<void> write_text_file(std::string_view path, std::string_view content);

}  // namespace zuvi::file_helpers
