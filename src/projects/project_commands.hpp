#pragma once

// The project commands as the command table calls them: parsed arguments in,
// a reply value or one error text out. Replies are written with the
// `to_json` writers of project_replies.hpp; `delete_project_item` and
// `reveal_project_item` answer JSON null.
//
//   get_workflow_tree      (async)  roots, workflowPath              -> WorkflowTree
//   create_project_folder  (sync)   roots, parentPath, name          -> ProjectTreeNode
//   rename_project_item    (sync)   roots, path, name                -> ProjectTreeNode
//   delete_project_item    (sync)   roots, path                      -> null
//   reveal_project_item    (sync)   roots, path                      -> null
//   copy_project_items     (sync)   roots, paths, targetPath         -> CopyProjectItemsResult
//   import_project_files   (async)  roots, files, targetPath         -> ImportProjectFilesResult

#include <string_view>
#include <utility>
#include <vector>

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

}  // namespace zuvi::projects
