#pragma once

// The workflow's `outputs` folder: results the page made itself are written
// there under a free name (an existing output is never replaced and a half
// written file never carries an output's name), and its media files are
// listed newest first. The listing rules are shared with the list of local
// outputs across workflows.
//
//   write_workflow_output_binary_file  (async)  workflowPath, name + raw body -> ProjectFileEntry
//   list_workflow_output_files         (async)  workflowPath              -> [ProjectFileEntry]

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_source.hpp"
#include "core/command_error.hpp"
#include "projects/project_replies.hpp"

namespace zuvi::outputs {

// Writes `body` as it arrives into a staged file in the outputs folder, which
// takes its free name only once the body is whole; a body that breaks off
// leaves nothing behind. The workflow, the folder and the name are checked
// before the first byte is read.
CommandResult<projects::ProjectFileEntry> write_workflow_output_binary_file(std::string_view workflow_path,
                                                                            std::string_view name,
                                                                            core::ByteSource& body);

// One listed media file and its last-write time (links followed), read
// together with its size; none when the file could not be read.
struct OutputFolderEntry {
  projects::ProjectFileEntry file;
  std::optional<std::timespec> modified;
};

// Appends the regular media files directly in `folder`, in listing order:
// links, folders, frame images stored beside an output (stems ending in
// _thumbnail, _firstFrame or _lastFrame in any case) and every file that is
// not a picture, video, audio or text are left out. A missing folder adds
// nothing. Failures ("Failed to read '{0}': {1}", "Failed to read output
// entry: {0}") add nothing either.
CommandResult<void> list_output_folder(std::string_view folder, std::vector<OutputFolderEntry>& list);

// The `outputs` folder of the workflow document, newest first; entries with
// equal times keep the listing order, and a file whose time cannot be read
// sorts as 1970.
CommandResult<std::vector<projects::ProjectFileEntry>> list_workflow_outputs(std::string_view workflow_path);

}  // namespace zuvi::outputs
