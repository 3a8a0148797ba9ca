#pragma once

// The project commands as the command table calls them: parsed arguments in,
// the reply or one error text out. Replies are written with the writers of
// project_replies.hpp; `delete_project_item` and `reveal_project_item`
// answer JSON null.
//
//   get_workflow_tree      (async)  roots, workflowPath              -> WorkflowTree
//   create_project_folder  (sync)   roots, parentPath, name          -> ProjectTreeNode
//   rename_project_item    (sync)   roots, path, name                -> ProjectTreeNode
//   delete_project_item    (sync)   roots, path                      -> null
//   reveal_project_item    (async)  roots, path                      -> null
//   copy_project_items     (sync)   roots, paths, targetPath         -> CopyProjectItemsResult
//   import_project_files   (async)  roots, files, targetPath         -> ImportProjectFilesResult

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_source.hpp"
#include "core/command_reply.hpp"
#include "core/command_run.hpp"
#include "core/json_read.hpp"
#include "projects/project_import.hpp"
#include "projects/project_items.hpp"
#include "projects/project_replies.hpp"
#include "projects/project_tree.hpp"
#include "projects/workflow_file_roots.hpp"

namespace zuvi::projects {

// `files` as read from the request; each entry's bytes are the file's content.
inline CommandResult<ImportProjectFilesResult> import_project_files(const WorkflowFileRoots& roots,
                                                                    const std::vector<ProjectImportFileInput>& files,
                                                                    std::string_view target_path) {
  return import_files_into_folder(roots, files, target_path);
}

// One dropped file of a project import sent as a raw body, its target and
// name taken from the request's header.
struct ProjectBytesImport {
  std::string target_path;
  std::string name;
  std::shared_ptr<core::ByteSource> body;
};

// The "files" argument of `import_project_files`, and one entry of it.
core::json_read::Read<std::vector<ProjectImportFileInput>> deserialize_project_import_files(
    const core::json_read::Json& value);
core::json_read::Read<ProjectImportFileInput> read_project_import_file_input(const core::json_read::Json& value);

namespace commands {

using core::CommandRun;

CommandOutcome copy_project_items(CommandRun& run, const WorkflowFileRoots& roots, std::vector<std::string> paths,
                                  std::string target_path);
CommandOutcome reveal_project_item(CommandRun& run, const WorkflowFileRoots& roots, std::string path);
CommandOutcome rename_project_item(CommandRun& run, const WorkflowFileRoots& roots, std::string path,
                                   std::string name);
CommandOutcome create_project_folder(CommandRun& run, const WorkflowFileRoots& roots, std::string parent_path,
                                     std::string name);
CommandOutcome delete_project_item(CommandRun& run, const WorkflowFileRoots& roots, std::string path);
CommandOutcome get_workflow_tree(CommandRun& run, WorkflowFileRoots& roots, std::string workflow_path);
CommandOutcome import_project_files(CommandRun& run, const WorkflowFileRoots& roots,
                                    std::vector<ProjectImportFileInput> files, std::string target_path);
// `import_project_files` with one file's content as the raw body.
CommandOutcome import_project_file_body(CommandRun& run, const WorkflowFileRoots& roots, ProjectBytesImport request);

}  // namespace commands

}  // namespace zuvi::projects
