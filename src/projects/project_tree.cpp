/*
 * Lists a workflow folder as a tree of nodes whose ids the project item commands accept later.
 * get_workflow_tree resolves the document and build_workflow_tree checks its folder;
 * list_project_tree then opens that folder and list_level walks down from it, extending the id
 * prefix at each step. Only after a full listing does the folder's canonical path enter the shared
 * roots, which resolve_project_item_path consults.
 */
#include "projects/project_tree.hpp"

#include <algorithm>

#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "platform/files.hpp"
#include "projects/item_names.hpp"
#include "projects/path_resolvers.hpp"
#include "projects/path_text.hpp"
#include "projects/scoped_path.hpp"

namespace zuvi::projects {

namespace {

// Empty names and names that are not valid UTF-8 count as not skipped, so such an entry still
// shows up. The fixed names are compared case-sensitively: "dist" is left out, "Dist" is listed.
bool is_skipped_name(std::string_view name) {
  if (name.empty() || !is_valid_utf8(name)) return false;
  static constexpr std::string_view fixed[] = {".git", "dist", "target", ".cache", "node_modules", "dist-electron"};
  if (std::find(std::begin(fixed), std::end(fixed), name) != std::end(fixed)) return true;
  return name.front() == '.';
}

std::string read_failure(std::string_view folder, int error) {
  return "Failed to read '" + display_text(folder) + "': " + core::os_error_text(error);
}

// One folder level. `id_prefix` is "project|<root>|" followed by the folder's
// relative path and a '/' (nothing after the '|' for the root itself).
CommandResult<std::vector<ProjectTreeNode>> list_level(platform::Directory& directory, const std::string& folder,
                                                       const std::string& id_prefix, int depth) {
  std::vector<platform::DirectoryEntry> entries = directory.read_all().entries;
  std::erase_if(entries, [](const platform::DirectoryEntry& entry) {
    return entry.type == platform::EntryType::symlink || is_skipped_name(entry.name);
  });
  std::sort(entries.begin(), entries.end(), [](const platform::DirectoryEntry& a, const platform::DirectoryEntry& b) {
    const bool a_dir = a.type == platform::EntryType::directory;
    const bool b_dir = b.type == platform::EntryType::directory;
    // Entries of different type are decided here, so a folder precedes a file whatever their names
    // are.
    if (a_dir != b_dir) return a_dir;
    return a.name < b.name;  // char_traits<char> compares as unsigned bytes
  });
  // The cut comes after filtering and sorting, so skipped entries use up no places and folders are
  // kept first: 3 folders and 600 files leave the 3 folders and the first 497 files.
  if (entries.size() > tree_items_per_folder) entries.resize(tree_items_per_folder);

  std::vector<ProjectTreeNode> nodes;
  nodes.reserve(entries.size());
  for (const platform::DirectoryEntry& entry : entries) {
    const std::string path = join_path(folder, entry.name);
    ProjectTreeNode node;
    node.name = display_text(entry.name);
    // With the prefix "project|/w|", folder "a" gets "project|/w|a"; its own entries are then
    // listed with "project|/w|a/", giving "project|/w|a/b".
    node.id = id_prefix + node.name;
    if (entry.type == platform::EntryType::directory) {
      node.kind = "folder";
      node.children.emplace();
      // Starting from depth 0, folders are read at depths 0 to 4. A folder found at depth 4 keeps
      // its empty children list and is not opened.
      if (depth + 1 < tree_depth_limit) {
        auto child = directory.open_child(entry.name);
        // One subfolder that cannot be opened fails the whole listing, as every level above passes
        // the error on instead of returning a partial tree.
        if (!child) return std::unexpected(read_failure(path, child.error()));
        auto children = list_level(*child, path, node.id + '/', depth + 1);
        if (!children) return children;
        *node.children = std::move(*children);
      }
    } else {
      node.kind = project_file_kind(path);
    }
    nodes.push_back(std::move(node));
  }
  return nodes;
}

}  // namespace

bool is_skipped_project_name(std::string_view path) {
  const auto name = final_name(path);
  return name && is_skipped_name(*name);
}

std::string project_file_kind(std::string_view path) {
  const std::string lower = ascii_lower(display_text(path));
  // The separator on both sides means the folder itself does not match: "/w/Exports/a.png" is an
  // export after lowercasing, "/w/exports" is not.
  if (lower.find("/exports/") != std::string::npos || lower.find("\\exports\\") != std::string::npos) return "export";
  return media_kind_for_path(path);
}

CommandResult<std::vector<ProjectTreeNode>> list_project_tree(std::string_view root, std::string_view folder,
                                                              int depth) {
  // The depth counts against the limit from wherever the caller starts, so a start at 3 lists two
  // levels. At 5 or more the folder is not even opened.
  if (depth >= tree_depth_limit) return std::vector<ProjectTreeNode>{};
  auto directory = platform::Directory::open(std::string(folder));
  if (!directory) return std::unexpected(read_failure(folder, directory.error()));
  std::string id_prefix = project_item_id(root, folder);
  // The id of the root already ends in '|' and takes no slash, but a subfolder's id such as
  // "project|/w|sub" needs one before a child's name.
  if (!paths_equal(root, folder)) id_prefix += '/';
  return list_level(*directory, std::string(folder), id_prefix, depth);
}

CommandResult<WorkflowTree> build_workflow_tree(std::string_view document_path) {
  ZUVI_TRY(folder, validate_workflow_package_dir(document_path));
  // Ids end their root at the first '|', so a folder whose path holds one
  // could never be addressed again.
  if (folder->find('|') != std::string::npos) {
    return std::unexpected("Workflow folder '" + display_text(*folder) +
                           "' cannot be opened as a project because its path contains '|'.");
  }
  WorkflowTree tree;
  tree.root = display_text(*folder);
  const auto name = final_name(document_path);
  tree.project_name = name ? display_text(name_stem(*name)) : std::string();
  ZUVI_TRY(items, list_project_tree(tree.root, *folder, 0));
  tree.items = std::move(*items);
  return tree;
}

CommandResult<WorkflowTree> get_workflow_tree(WorkflowFileRoots& roots, std::string_view workflow_path) {
  ZUVI_TRY(document, resolve_workflow_path(workflow_path));
  auto tree = build_workflow_tree(*document);
  if (!tree) return tree;
  // The canonical form is stored because resolve_project_item_path canonicalizes the root of an id
  // before looking it up; a root spelled through a link would otherwise not match.
  auto canonical_root = platform::canonical(*workflow_dir_of(*document));
  if (!canonical_root) return std::unexpected(core::os_error_text(canonical_root.error()));
  roots.insert(*canonical_root);
  return tree;
}

CommandResult<ProjectTreeNode> project_item_info(std::string_view root, std::string_view path) {
  const auto info = platform::status(std::string(path));
  if (!info) {
    return std::unexpected("Failed to inspect '" + display_text(path) + "': " + core::os_error_text(info.error()));
  }
  ProjectTreeNode node;
  const auto name = final_name(path);
  // A name that is missing or not valid UTF-8 gets a fixed label here, whereas list_level shows
  // its display text.
  node.name = name && is_valid_utf8(*name) ? std::string(*name) : std::string("Project Item");
  node.id = project_item_id(root, path);
  if (S_ISDIR(info->st_mode)) {
    node.kind = "folder";
    node.children.emplace();
  } else {
    node.kind = project_file_kind(path);
  }
  return node;
}

}  // namespace zuvi::projects
