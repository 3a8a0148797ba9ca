#pragma once

// Documents are written through a staged file in their own folder, synced
// and only then given their name, so a reader never sees half a document and
// a failed write leaves the old one as it was. The messages name the step
// that failed.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/command_error.hpp"
#include "platform/files.hpp"

namespace zuvi::workflow_package {

// "<system error text> at path "<path>"": a temporary file or folder could
// not be created.
std::string creation_failure(int error, const std::filesystem::path& path);

// "failed to persist temporary file: <system error text>".
std::string persist_failure(int error);

// A staged file in `folder` for `target_name` holding `text`, synced and
// closed, waiting for its name. With `keep_mode_of` set, the file gets the
// permission bits of the file there (when there is one).
CommandResult<platform::StagingFile> stage_text(const std::filesystem::path& folder, std::string_view target_name,
                                                std::string_view text, bool keep_mode_of_target);

// Replaces (or creates) the file at `path` with `text`; "Missing workflow
// directory" for a path without a parent folder.
CommandResult<void> write_text_atomically(std::string_view path, std::string_view text);

}  // namespace zuvi::workflow_package
