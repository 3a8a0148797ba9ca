#pragma once

// The project tree of a workflow folder for the Files panel. Listing a
// workflow's tree is what opens its folder to the project item commands.

#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.hpp"
#include "projects/project_replies.hpp"
#include "projects/workflow_file_roots.hpp"

namespace zuvi::projects {

// A folder listed at this depth or deeper yields no nodes.
inline constexpr int tree_depth_limit = 5;
inline constexpr std::size_t tree_items_per_folder = 500;

// Lists the folder of a workflow document and registers the folder's
// canonical path in `roots`. Nothing is registered when the listing fails.
CommandResult<WorkflowTree> get_workflow_tree(WorkflowFileRoots& roots, std::string_view workflow_path);

// The tree of an already resolved document path; registers nothing.
CommandResult<WorkflowTree> build_workflow_tree(std::string_view document_path);

// The nodes of `folder` (ids built with `root`), folders first, then by byte
// order of the names; at most 500 per folder; links, dot names and tool
// folders left out.
CommandResult<std::vector<ProjectTreeNode>> list_project_tree(std::string_view root, std::string_view folder,
                                                              int depth);

// Whether the tree and folder copies leave this item out (by its final name).
bool is_skipped_project_name(std::string_view path);

// "export" for a file below a folder named exports, else its media kind.
std::string project_file_kind(std::string_view path);

// The node of one existing item (a folder with an empty children list).
CommandResult<ProjectTreeNode> project_item_info(std::string_view root, std::string_view path);

}  // namespace zuvi::projects
