#pragma once

// Project items are named by "project|<root>|<relative>": the workflow folder
// as the tree listing reported it, and the item's path below it with '/'
// separators. Every project item command resolves its ids here first.

#include <optional>
#include <string>
#include <string_view>

#include "core/command_error.hpp"
#include "projects/workflow_file_roots.hpp"

namespace zuvi::projects {

inline constexpr std::string_view scoped_path_prefix = "project|";

// The id of `item` below `root`. An item outside the root keeps its whole path
// as the relative part (and is then refused when resolved).
std::string project_item_id(std::string_view root, std::string_view item);

struct ScopedPathParts {
  std::string root;
  std::string relative;
};
// Splits an already trimmed text; none when it is not a scoped path.
std::optional<ScopedPathParts> parse_project_scoped_path(std::string_view text);

// Whether a text is meant as a scoped path (it begins with the prefix).
bool looks_scoped(std::string_view trimmed_text);

struct ProjectItemPath {
  std::string root;  // as written in the id
  std::string item;  // the root joined with the relative part; not canonical
};

// Checks an id received from the page: scoped, free of NUL bytes, its root
// opened in this run (listed by the tree), the relative part inside the root
// and not hidden, the item existing. With `allow_root` the root itself may be the item.
CommandResult<ProjectItemPath> resolve_project_item_path(const WorkflowFileRoots& roots, std::string_view text,
                                                         bool allow_root);

// Refuses a path whose canonical form (or its canonical parent's) is not
// inside the root's canonical form: a link that leads out of the root fails.
CommandResult<void> ensure_inside_project_root(std::string_view root, std::string_view path);

// Portable-reference check of a relative part: no prefix, root or "..".
bool relative_part_stays_inside(std::string_view relative);

}  // namespace zuvi::projects
