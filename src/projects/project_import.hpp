#pragma once

// Puts outside files into a folder of an opened workflow: each is copied from
// a path on this machine or written from the bytes the page sent, under a
// safe, free name.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_source.hpp"
#include "core/command_error.hpp"
#include "projects/project_replies.hpp"
#include "projects/workflow_file_roots.hpp"

namespace zuvi::projects {

struct ProjectImportFileInput {
  std::string name;
  std::optional<std::string> source_path;           // wins when not blank
  std::optional<std::vector<std::uint8_t>> bytes;  // used otherwise
  // The content arriving as a raw body (the page's dropped file), read as it
  // comes; used like `bytes` and in its place.
  std::shared_ptr<core::ByteSource> body = nullptr;
};

// The body of `import_project_files`; runs on a blocking worker.
CommandResult<ImportProjectFilesResult> import_files_into_folder(const WorkflowFileRoots& roots,
                                                                 const std::vector<ProjectImportFileInput>& files,
                                                                 std::string_view target_path);

}  // namespace zuvi::projects
