#pragma once

// The commands that act on one existing output file the page names: read it,
// open it, save a copy of it, delete it, reveal it, and the canonical text of
// a media path. Each checks its path argument first and changes nothing
// before its checks have passed. Most run on the main thread, so every read
// goes through a descriptor that cannot block: a FIFO or a device named as an
// output is refused, never waited on. The reveal waits on the desktop and
// runs on the blocking pool.
//
//   read_output_file         path                    -> OutputFileBytes
//   open_output_file         path                    -> null
//   copy_output_file         sourcePath, targetPath  -> null
//   delete_output_file       path                    -> null
//   reveal_output_file       path                    -> null
//   resolve_media_file_path  path                    -> path text

#include <stop_token>
#include <string>
#include <string_view>

#include "core/command_error.hpp"
#include "outputs/output_replies.hpp"
#include "projects/workflow_file_roots.hpp"

namespace zuvi::outputs {

CommandResult<OutputFileBytes> read_output_file(const projects::WorkflowFileRoots& roots, std::string_view path);

// Opens the file, or a folder, with the desktop's default application.
CommandResult<void> open_output_file(const projects::WorkflowFileRoots& roots, std::string_view path);

// Copies the file's content to an absolute target, creating the target's
// missing folders. The copy is written beside the target and takes its name
// only when complete, so a copy that fails midway leaves an existing target
// as it was.
CommandResult<void> copy_output_file(const projects::WorkflowFileRoots& roots, std::string_view source_path,
                                     std::string_view target_path);

// Removes the one file (a link, not its target); its metadata document and
// frame images stay. Folders, FIFOs, sockets and devices are refused.
CommandResult<void> delete_output_file(const projects::WorkflowFileRoots& roots, std::string_view path);

// Shows the file, or a folder, selected in the file manager; blocks while the
// file manager or the opener answers (see platform::reveal_in_explorer).
CommandResult<void> reveal_output_file(const projects::WorkflowFileRoots& roots, std::string_view path,
                                       std::stop_token stop = {});

// The real path of an existing media file (links resolved), or the path as
// resolved when it has none.
CommandResult<std::string> resolve_media_file_path(const projects::WorkflowFileRoots& roots, std::string_view path);

}  // namespace zuvi::outputs
