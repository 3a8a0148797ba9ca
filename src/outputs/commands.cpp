#include "outputs/commands.hpp"

#include "outputs/metadata_document.hpp"
#include "outputs/metadata_lookup.hpp"
#include "outputs/output_files.hpp"
#include "outputs/output_folder.hpp"
#include "outputs/output_replies.hpp"
#include "projects/project_replies.hpp"

namespace zuvi::outputs::commands {

CommandOutcome file_bytes_outcome(CommandResult<OutputFileBytes> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return CommandReply::bytes(framed_file_bytes(std::move(*result)));
}

CommandOutcome delete_output_file(CommandRun&, const WorkflowFileRoots& roots, std::string path) {
  return to_outcome(outputs::delete_output_file(roots, path));
}

CommandOutcome resolve_media_file_path(CommandRun&, const WorkflowFileRoots& roots, std::string path) {
  return to_outcome(outputs::resolve_media_file_path(roots, path));
}

CommandOutcome reveal_output_file(CommandRun&, const WorkflowFileRoots& roots, std::string path) {
  return to_outcome(outputs::reveal_output_file(roots, path));
}

CommandOutcome open_output_file(CommandRun&, const WorkflowFileRoots& roots, std::string path) {
  return to_outcome(outputs::open_output_file(roots, path));
}

// A document of many megabytes is parsed, rewritten and written out: a
// blocking job, so the window and the commands queued behind it never wait.
CommandOutcome write_workflow_asset_metadata_file(CommandRun& run, std::string workflow_path, std::string name,
                                                  std::string content) {
  return run.run_blocking(
      [&] { return to_outcome(outputs::write_workflow_asset_metadata_file(workflow_path, name, content)); });
}

// The body streams in while it is written: a blocking job, so the window
// never waits on the page's upload.
CommandOutcome write_workflow_output_binary_file(CommandRun& run, workflow_package::WorkflowBytesImport request) {
  return run.run_blocking([&] {
    return to_outcome(outputs::write_workflow_output_binary_file(request.workflow_path, request.name, *request.body));
  });
}

// A whole file read or copied: blocking jobs, so the window never waits on a
// large file.
CommandOutcome read_output_file(CommandRun& run, const WorkflowFileRoots& roots, std::string path) {
  return run.run_blocking([&] { return file_bytes_outcome(outputs::read_output_file(roots, path)); });
}

CommandOutcome copy_output_file(CommandRun& run, const WorkflowFileRoots& roots, std::string source_path,
                                std::string target_path) {
  return run.run_blocking([&] { return to_outcome(outputs::copy_output_file(roots, source_path, target_path)); });
}

CommandOutcome list_workflow_output_files(CommandRun& run, std::string workflow_path) {
  return run.run_blocking([&] { return to_outcome(outputs::list_workflow_outputs(workflow_path)); });
}

CommandOutcome read_project_output_metadata_for_media(CommandRun& run, const WorkflowFileRoots& roots,
                                                      std::string path) {
  return run.run_blocking([&] { return to_outcome(outputs::find_output_metadata_for_media(roots, path)); });
}

}  // namespace zuvi::outputs::commands
