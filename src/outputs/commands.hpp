#pragma once

// The output commands as the command table calls them: parsed arguments in,
// the reply or one error text out.

#include <string>

#include "core/command_reply.hpp"
#include "core/command_run.hpp"
#include "outputs/output_replies.hpp"
#include "projects/workflow_file_roots.hpp"
#include "workflow_package/commands.hpp"

namespace zuvi::outputs::commands {

using core::CommandRun;
using projects::WorkflowFileRoots;

// A file's bytes go to the page raw, framed with their record.
CommandOutcome file_bytes_outcome(CommandResult<OutputFileBytes> result);

// Synchronous.
CommandOutcome delete_output_file(CommandRun& run, const WorkflowFileRoots& roots, std::string path);
CommandOutcome resolve_media_file_path(CommandRun& run, const WorkflowFileRoots& roots, std::string path);
CommandOutcome reveal_output_file(CommandRun& run, const WorkflowFileRoots& roots, std::string path);
CommandOutcome open_output_file(CommandRun& run, const WorkflowFileRoots& roots, std::string path);

// Asynchronous.
CommandOutcome write_workflow_asset_metadata_file(CommandRun& run, std::string workflow_path, std::string name,
                                                  std::string content);
CommandOutcome write_workflow_output_binary_file(CommandRun& run, workflow_package::WorkflowBytesImport request);
CommandOutcome read_output_file(CommandRun& run, const WorkflowFileRoots& roots, std::string path);
CommandOutcome copy_output_file(CommandRun& run, const WorkflowFileRoots& roots, std::string source_path,
                                std::string target_path);
CommandOutcome list_workflow_output_files(CommandRun& run, std::string workflow_path);
CommandOutcome read_project_output_metadata_for_media(CommandRun& run, const WorkflowFileRoots& roots,
                                                      std::string path);

}  // namespace zuvi::outputs::commands
