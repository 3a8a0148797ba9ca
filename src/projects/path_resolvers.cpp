/*
 * Turns path text into absolute paths that later steps can use, or into one error text. Blanks are
 * trimmed and the form is tested before the file system is asked whether the target exists. Scoped
 * paths, a project root and a relative part around a '|', are held inside their root; plain ones
 * must be absolute, save for media references relative to a workflow. The last functions guard the
 * layout of a workflow package: the document beside its `inputs` and `outputs` folders.
 */
#include "projects/path_resolvers.hpp"

#include <algorithm>

#include "core/propagate.hpp"
#include "platform/files.hpp"
#include "projects/path_text.hpp"

namespace zuvi::projects {

namespace {

std::string with_slashes(std::string_view relative) {
  std::string out(relative);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

}  // namespace

// Looks at the text alone, so it also serves saving to a file that is not there yet. "/w/Trip"
// gains ".zvw", "/w/Trip.ZVW" passes with its own spelling, and "/w/Trip.txt" is refused.
CommandResult<std::string> validate_workflow_file_path(std::string_view text, std::string_view label) {
  const std::string_view trimmed = trim_text(text);
  const std::string which(label);
  if (trimmed.empty()) return std::unexpected("Workflow " + which + " path is empty.");
  if (!is_absolute_path(trimmed)) return std::unexpected("Workflow " + which + " path must be absolute.");
  const auto name = final_name(trimmed);
  if (!name) return std::unexpected("Workflow " + which + " path must include a file name.");
  const auto extension = name_extension(*name);
  if (!extension) {
    // The extension goes onto the final name itself, so "/w/Trip/" becomes "/w/Trip.zvw".
    if (trimmed.ends_with(*name)) return std::string(trimmed) + ".zvw";
    const auto parent = parent_path(trimmed);
    return join_path(parent ? *parent : std::string("/"), std::string(*name) + ".zvw");
  }
  if (ascii_lower(*extension) != "zvw") return std::unexpected("Workflow files must use .zvw.");
  return std::string(trimmed);
}

CommandResult<std::string> resolve_workflow_path(std::string_view text) {
  const std::string_view trimmed = trim_text(text);
  if (trimmed.empty()) return std::unexpected("Workflow path is empty.");
  CommandResult<std::string> result;
  if (auto parts = parse_project_scoped_path(trimmed)) {
    // The relative part is taken as sent: white space after the '|' stays.
    if (!relative_part_stays_inside(parts->relative)) {
      return std::unexpected("Workflow path must stay inside the project root.");
    }
    const std::string joined = join_path(parts->root, with_slashes(parts->relative));
    if (auto inside = ensure_inside_project_root(parts->root, joined); !inside) {
      return std::unexpected(std::move(inside.error()));
    }
    result = validate_workflow_file_path(joined, "reference");
  } else {
    result = validate_workflow_file_path(trimmed, "reference");
  }
  if (!result) return result;
  if (!platform::exists(*result)) {
    return std::unexpected("Workflow file '" + display_text(*result) + "' does not exist.");
  }
  // A folder, FIFO or device is no document: reading one would fail, block
  // or never end, and saving in place would replace it.
  if (!platform::is_regular_file(*result)) {
    return std::unexpected("Workflow path '" + display_text(*result) + "' is not a file.");
  }
  return result;
}

CommandResult<std::string> workflow_save_path(std::string_view text) {
  auto validated = validate_workflow_file_path(text, "save");
  if (!validated) return validated;
  // Validation refuses a path without a final name, so the optional is known to be filled.
  const std::string_view stem = name_stem(*final_name(*validated));
  const auto parent = parent_path(*validated);
  const std::string folder = parent ? *parent : std::string("/");
  const auto folder_name = final_name(folder);
  // A document already in a folder of its own name stays put, which keeps repeated saves from
  // nesting: "/w/Trip.zvw" becomes "/w/Trip/Trip.zvw", and that path comes back unchanged.
  if (folder_name && equals_ignoring_ascii_case(*folder_name, stem)) return validated;
  return join_path(join_path(folder, stem), std::string(stem) + ".zvw");
}

CommandResult<std::string> resolve_media_path(const WorkflowFileRoots& roots, std::string_view text) {
  const std::string_view trimmed = trim_text(text);
  if (trimmed.empty()) return std::unexpected("Media path is empty.");
  std::string path;
  // Both branches end at the regular file test below, so a folder is refused whichever way it was
  // named.
  if (looks_scoped(trimmed)) {
    ZUVI_TRY(item, resolve_project_item_path(roots, trimmed, false));
    path = std::move(item->item);
  } else {
    if (!is_absolute_path(trimmed)) return std::unexpected("Media path must be absolute or project-scoped.");
    if (!platform::exists(std::string(trimmed))) {
      return std::unexpected("Media file '" + display_text(trimmed) + "' does not exist.");
    }
    path = std::string(trimmed);
  }
  if (!platform::is_regular_file(path)) return std::unexpected("Media path '" + display_text(path) + "' is not a file.");
  return path;
}

CommandResult<std::string> resolve_workflow_media_path(const WorkflowFileRoots& roots, std::string_view workflow_path,
                                                       std::string_view text) {
  const std::string_view trimmed = trim_text(text);
  // Only relative references depend on the workflow: beside "/w/Trip/Trip.zvw", "clips\a.mp4"
  // becomes "/w/Trip/clips/a.mp4". That branch asks that the path exists, not that it is a regular
  // file.
  if (is_absolute_path(trimmed) || looks_scoped(trimmed)) return resolve_media_path(roots, trimmed);
  const auto folder = parent_path(trim_text(workflow_path));
  if (!folder) return std::unexpected("Workflow path has no parent folder.");
  return validate_output_path(join_path(*folder, with_slashes(trimmed)), true);
}

CommandResult<std::string> resolve_output_path(const WorkflowFileRoots& roots, std::string_view text) {
  const std::string_view trimmed = trim_text(text);
  if (looks_scoped(trimmed)) {
    ZUVI_TRY(item, resolve_project_item_path(roots, trimmed, false));
    return std::move(item->item);
  }
  return validate_output_path(trimmed, true);
}

// With `must_exist` false the check is of text only and suits a file about to be written. Folders
// pass either way.
CommandResult<std::string> validate_output_path(std::string_view text, bool must_exist) {
  const std::string_view trimmed = trim_text(text);
  if (trimmed.empty()) return std::unexpected("Output path is empty.");
  if (!is_absolute_path(trimmed)) return std::unexpected("Output path must be absolute.");
  if (!final_name(trimmed)) return std::unexpected("Output path must include a file name.");
  if (must_exist && !platform::exists(std::string(trimmed))) {
    return std::unexpected("Output file '" + display_text(trimmed) + "' does not exist.");
  }
  return std::string(trimmed);
}

CommandResult<void> ensure_not_package_part(const ProjectItemPath& item) {
  const auto parent = parent_path(item.item);
  // Only direct children of the root are protected: with root "/w/Trip", "/w/Trip/Inputs" is
  // refused whatever its letter case, while "/w/Trip/inputs/a.png" has another parent and passes.
  if (!parent || !paths_equal(*parent, item.root)) return {};
  const auto name = final_name(item.item);
  if (!name) return {};
  const std::string lower = ascii_lower(display_text(*name));
  if (lower == "inputs" || lower == "outputs" || (lower.size() >= 4 && lower.ends_with(".zvw"))) {
    return std::unexpected("This file or directory is part of the workflow package.");
  }
  return {};
}

CommandResult<std::string> workflow_dir_of(std::string_view document_path) {
  auto parent = parent_path(document_path);
  if (!parent) return std::unexpected("Missing workflow directory");
  return std::move(*parent);
}

// Answers the folder only when the document is a regular file and both folders stand beside it;
// one message covers the three cases, so callers cannot tell which is lacking.
CommandResult<std::string> validate_workflow_package_dir(std::string_view document_path) {
  auto folder = workflow_dir_of(document_path);
  if (!folder) return folder;
  if (platform::is_regular_file(std::string(document_path)) && platform::is_directory(join_path(*folder, "inputs")) &&
      platform::is_directory(join_path(*folder, "outputs"))) {
    return folder;
  }
  return std::unexpected("Missing workflow package files or directories.");
}

}  // namespace zuvi::projects
