/*
 * Runs each workflow package command as a job under run_blocking and turns its result, value or
 * error text, into a CommandOutcome with to_outcome. The work itself lies in the functions of the
 * same names one namespace up.
 */
#include "workflow_package/commands.hpp"

#include "workflow_package/content_addressed.hpp"
#include "workflow_package/package_save.hpp"

namespace zuvi::workflow_package {

void write_json(core::JsonWriter& out, const WorkflowPackageFile& value) {
  out.begin_object().member("path", value.path).member("name", value.name).member("content", value.content).end_object();
}

namespace commands {

CommandOutcome import_workflow_bytes(CommandRun& run, WorkflowBytesImport request) {
  // The job captures the parameters by reference, here and in the commands below, so run_blocking
  // must not return before the job has ended.
  return run.run_blocking([&] {
    // The body pointer must not be null. The workflow_package:: prefix is needed because the plain
    // name would find this wrapper first.
    return to_outcome(workflow_package::import_workflow_bytes(request.workflow_path, request.name, *request.body));
  });
}

CommandOutcome import_workflow_dependency(CommandRun& run, const projects::WorkflowFileRoots& roots,
                                          std::string workflow_path, std::string name, std::string path,
                                          std::optional<core::ProgressChannel> on_progress) {
  return run.run_blocking([&] {
    // Without a channel the function stays empty, and the import then skips its progress reports.
    const core::ProgressFn report = on_progress ? core::progress_to(*on_progress) : core::ProgressFn();
    return to_outcome(workflow_package::import_workflow_dependency(roots, workflow_path, name, path, report));
  });
}

CommandOutcome open_workflow_package(CommandRun& run, std::string path) {
  return run.run_blocking([&] { return to_outcome(workflow_package::open_workflow_package(path)); });
}

CommandOutcome save_workflow_package(CommandRun& run, std::string source, std::string destination,
                                     std::string content) {
  return run.run_blocking(
      [&] { return to_outcome(workflow_package::save_workflow_package(source, destination, content)); });
}

CommandOutcome ensure_workflow_draft(CommandRun& run, std::string path) {
  return run.run_blocking([&] { return to_outcome(workflow_package::ensure_workflow_draft(path)); });
}

}  // namespace commands

}  // namespace zuvi::workflow_package
