#pragma once

// Create, rename, delete, reveal and copy items of an opened workflow folder.
// Items are named by the ids of the project tree; the package's own parts
// (`inputs`, `outputs`, the documents beside them) cannot be renamed or deleted.

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.hpp"
#include "projects/project_replies.hpp"
#include "projects/workflow_file_roots.hpp"

namespace zuvi::projects {

CommandResult<ProjectTreeNode> create_project_folder(const WorkflowFileRoots& roots, std::string_view parent_path,
                                                     std::string_view name);

CommandResult<ProjectTreeNode> rename_project_item(const WorkflowFileRoots& roots, std::string_view path,
                                                   std::string_view name);

CommandResult<void> delete_project_item(const WorkflowFileRoots& roots, std::string_view path);

// Shows the item selected in the file manager; blocks while the file manager
// or the opener answers (see platform::reveal_in_file_manager).
CommandResult<void> reveal_project_item(const WorkflowFileRoots& roots, std::string_view path,
                                        std::stop_token stop = {});

CommandResult<CopyProjectItemsResult> copy_project_items(const WorkflowFileRoots& roots,
                                                         const std::vector<std::string>& paths,
                                                         std::string_view target_path);

// Copies a folder's content into `destination` (created when missing),
// leaving out links, skipped names and everything that is not a regular file
// or a folder. Partial work stays on failure, but never a partial file.
CommandResult<void> copy_folder_recursive(const std::string& source, const std::string& destination);

}  // namespace zuvi::projects
