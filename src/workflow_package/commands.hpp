#pragma once

// The workflow package commands as the command table calls them: parsed
// arguments in, the reply or one error text out; and the writer of the
// package file record they answer.

#include <memory>
#include <optional>
#include <string>

#include "core/byte_source.hpp"
#include "core/command_reply.hpp"
#include "core/command_run.hpp"
#include "core/json_writer.hpp"
#include "core/progress_channel.hpp"
#include "projects/workflow_file_roots.hpp"
#include "workflow_package/drafts.hpp"

namespace zuvi::workflow_package {

// {path, name, content}
void write_json(core::JsonWriter& out, const WorkflowPackageFile& value);

// The raw body of a file import with its destination taken from the request
// header "x-workflow-import".
struct WorkflowBytesImport {
  std::string workflow_path;
  std::string name;
  std::shared_ptr<core::ByteSource> body;
};

namespace commands {

using core::CommandRun;

CommandOutcome import_workflow_bytes(CommandRun& run, WorkflowBytesImport request);
CommandOutcome import_workflow_dependency(CommandRun& run, const projects::WorkflowFileRoots& roots,
                                          std::string workflow_path, std::string name, std::string path,
                                          std::optional<core::ProgressChannel> on_progress);
CommandOutcome open_workflow_package(CommandRun& run, std::string path);
CommandOutcome save_workflow_package(CommandRun& run, std::string source, std::string destination,
                                     std::string content);
CommandOutcome ensure_workflow_draft(CommandRun& run, std::string path);

}  // namespace commands

}  // namespace zuvi::workflow_package
