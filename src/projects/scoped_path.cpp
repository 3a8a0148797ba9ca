/*
 * Makes and checks the ids that name project items. project_item_id joins root and relative path
 * into one text, and parse_project_scoped_path splits it again. resolve_project_item_path takes an
 * id from the page through checks on the text, on the opened roots and finally on the file system,
 * so that links are followed only once the root is known to be opened.
 */
#include "projects/scoped_path.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/os_error.hpp"
#include "platform/files.hpp"
#include "projects/path_text.hpp"

namespace zuvi::projects {

namespace {

constexpr std::string_view outside_root = "Project item path must stay inside the project root.";

// The relative part as a Linux path: the page's '\' separators become '/'.
std::string with_slashes(std::string_view relative) {
  // A relative part "a\b" is looked up as "a/b".
  std::string out(relative);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

}  // namespace

std::string project_item_id(std::string_view root, std::string_view item) {
  std::string relative;
  if (path_starts_with(item, root)) {
    const auto item_names = path_names(item);
    // The root's names are skipped by count, and the rest are joined again with '/': root "/w" and
    // item "/w/a/b" give "project|/w|a/b". The root itself gives an empty relative part.
    const std::size_t skip = path_names(root).size();
    for (std::size_t i = skip; i < item_names.size(); ++i) {
      if (!relative.empty()) relative += '/';
      relative.append(item_names[i]);
    }
  } else {
    relative = std::string(item);
  }
  std::string id(scoped_path_prefix);
  id += display_text(root);
  id += '|';
  id += display_text(relative);
  return id;
}

bool looks_scoped(std::string_view trimmed_text) { return trimmed_text.starts_with(scoped_path_prefix); }

std::optional<ScopedPathParts> parse_project_scoped_path(std::string_view text) {
  if (!looks_scoped(text)) return std::nullopt;
  const std::string_view rest = text.substr(scoped_path_prefix.size());
  // The first bar ends the root and later ones stay in the relative part: "project|/w|a|b" splits
  // into "/w" and "a|b". This is why build_workflow_tree refuses a folder whose path holds a bar.
  const std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return ScopedPathParts{std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))};
}

bool relative_part_stays_inside(std::string_view relative) {
  const PortableComponents parts = portable_components(relative);
  return !parts.has_prefix && !parts.has_root && !parts.has_parent;
}

CommandResult<ProjectItemPath> resolve_project_item_path(const WorkflowFileRoots& roots, std::string_view text,
                                                         bool allow_root) {
  const std::string_view trimmed = trim_text(text);
  auto parts = parse_project_scoped_path(trimmed);
  if (!parts) return std::unexpected("File operations require a workflow folder.");
  // The system would see the path cut at a NUL and act on another item (the
  // root itself, or a package part), past the checks below.
  if (platform::holds_nul(trimmed)) {
    const std::string_view relative = trim_text(parts->relative);
    const std::string item = relative.empty() ? parts->root : join_path(parts->root, with_slashes(relative));
    return std::unexpected("Project item '" + display_text(item) + "' does not exist.");
  }

  // The set of roots holds canonical paths, so the id's root must be brought to that form before
  // the lookup.
  auto canonical_root = platform::canonical(parts->root);
  if (!canonical_root) return std::unexpected(core::os_error_text(canonical_root.error()));
  if (!roots.contains(*canonical_root)) return std::unexpected("Workflow folder has not been opened.");

  // Only the root is moved out of `parts`; the relative part is still read below.
  ProjectItemPath result{std::move(parts->root), {}};
  const std::string_view relative = trim_text(parts->relative);
  if (relative.empty()) {
    if (!allow_root) return std::unexpected("Project item path is empty.");
    result.item = result.root;
  } else {
    const PortableComponents components = portable_components(relative);
    if (components.has_prefix || components.has_root || components.has_parent) {
      return std::unexpected(std::string(outside_root));
    }
    // Every component is tested, not just the last, so "a/.b/c" is refused too.
    for (const std::string_view name : components.names) {
      if (name.starts_with('.')) return std::unexpected("Hidden project paths cannot be edited here.");
    }
    result.item = join_path(result.root, with_slashes(relative));
  }

  if (!platform::exists(result.item)) {
    return std::unexpected("Project item '" + display_text(result.item) + "' does not exist.");
  }
  // The checks above see only text. If "a" is a link to a folder elsewhere, "a/b" passes them and
  // is stopped here, where links are resolved.
  if (auto inside = ensure_inside_project_root(result.root, result.item); !inside) {
    return std::unexpected(std::move(inside.error()));
  }
  // Catches a non-empty relative part that still comes out as the root; the empty one was handled
  // above.
  if (!allow_root && paths_equal(result.item, result.root)) {
    return std::unexpected("Project root cannot be edited here.");
  }
  return result;
}

CommandResult<void> ensure_inside_project_root(std::string_view root, std::string_view path) {
  const auto root_form = canonical_through_ancestors(root);
  const auto path_form = canonical_through_ancestors(path);
  // A root or path that has no canonical form is refused with the same message as one outside, so
  // a failed lookup never counts as inside.
  if (!root_form || !path_form || !path_starts_with(*path_form, *root_form)) {
    return std::unexpected(std::string(outside_root));
  }
  return {};
}

}  // namespace zuvi::projects
