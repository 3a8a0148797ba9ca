#include "projects/project_items.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "platform/files.hpp"
#include "platform/openers.hpp"
#include "projects/item_names.hpp"
#include "projects/path_resolvers.hpp"
#include "projects/path_text.hpp"
#include "projects/project_tree.hpp"
#include "projects/scoped_path.hpp"
#include "projects/staged_file.hpp"

namespace zuvi::projects {

namespace {

std::string shown(const std::filesystem::path& path) { return display_text(path.native()); }

std::string copy_failure(std::string_view source, const std::filesystem::path& target, int error) {
  return "Failed to copy '" + display_text(source) + "' to '" + shown(target) + "': " + core::os_error_text(error);
}

std::string create_failure(const std::filesystem::path& path, int error) {
  return "Failed to create '" + shown(path) + "': " + core::os_error_text(error);
}

CommandResult<void> copy_folder_contents(platform::Directory& source, const std::string& source_path,
                                         const std::string& destination, StagingRun& run) {
  const platform::Directory::Listing listing = source.read_all();
  for (const platform::DirectoryEntry& entry : listing.entries) {
    if (is_skipped_project_name(entry.name)) continue;
    const std::string from = join_path(source_path, entry.name);
    const std::string to = join_path(destination, entry.name);
    if (entry.type == platform::EntryType::directory) {
      if (auto made = platform::make_directory(to); !made) return std::unexpected(create_failure(to, made.error()));
      auto child = source.open_child(entry.name);
      if (!child) {
        return std::unexpected("Failed to read '" + display_text(from) + "': " + core::os_error_text(child.error()));
      }
      if (auto copied = copy_folder_contents(*child, from, to, run); !copied) return copied;
    } else if (entry.type == platform::EntryType::regular) {
      auto file = platform::open_regular_file(source.fd(), entry.name, false);
      if (!file) {
        // Replaced by a link, a FIFO or a device since the listing: never read it.
        if (file.error().not_regular || file.error().error == ELOOP) continue;
        return std::unexpected(copy_failure(from, to, file.error().error));
      }
      auto staged = stage_at(to, platform::copy_of(*file), &run);
      if (!staged) return std::unexpected(copy_failure(from, to, staged.error().error));
    }
    // Links, FIFOs, sockets and devices are left out.
  }
  if (listing.error != 0) return std::unexpected("Failed to read directory entry: " + core::os_error_text(listing.error));
  return {};
}

// Where pasted or copied items go: the target folder, or a file target's folder.
CommandResult<std::string> destination_folder(const std::string& target, std::string_view no_parent_message) {
  if (platform::is_directory(target)) return target;
  auto parent = parent_path(target);
  if (!parent) return std::unexpected(std::string(no_parent_message));
  return std::move(*parent);
}

}  // namespace

CommandResult<ProjectTreeNode> create_project_folder(const WorkflowFileRoots& roots, std::string_view parent_path,
                                                     std::string_view name) {
  ZUVI_TRY(parent, resolve_project_item_path(roots, parent_path, true));
  if (!platform::is_directory(parent->item)) return std::unexpected("New folders can only be created inside folders.");
  ZUVI_TRY(accepted, validate_item_name(name, "Folder name"));

  auto created = place_under_free_name(parent->item, *accepted, NameStyle::folder, platform::make_directory);
  if (!created) return std::unexpected(create_failure(created.error().path, created.error().error));
  return project_item_info(parent->root, created->native());
}

CommandResult<ProjectTreeNode> rename_project_item(const WorkflowFileRoots& roots, std::string_view path,
                                                   std::string_view name) {
  ZUVI_TRY(item, resolve_project_item_path(roots, path, false));
  ZUVI_CHECK(ensure_not_package_part(*item));
  ZUVI_TRY(accepted, validate_item_name(name, "Name"));
  const auto parent = projects::parent_path(item->item);
  if (!parent) return std::unexpected("Project item cannot be renamed.");

  const std::string target = join_path(*parent, *accepted);
  if (paths_equal(target, item->item)) return project_item_info(item->root, item->item);

  const auto already_exists = [&] {
    const auto target_name = final_name(target);
    const std::string shown_name =
        target_name && is_valid_utf8(*target_name) ? std::string(*target_name) : std::string("that name");
    return std::unexpected("An item named '" + shown_name + "' already exists.");
  };
  // A name that differs only in letter case is a different name here. Where a
  // case-insensitive file system reports it as the item itself, the rename
  // only changes the letters, so it replaces nothing.
  bool same_entry = false;
  if (const auto existing = platform::link_status(target)) {
    const auto current = platform::link_status(item->item);
    const auto current_name = final_name(item->item);
    same_entry = current && current->st_dev == existing->st_dev && current->st_ino == existing->st_ino &&
                 current_name && equals_ignoring_ascii_case(*current_name, *accepted);
    if (!same_entry) return already_exists();
  }
  if (same_entry) {
    if (auto moved = platform::move_replacing(item->item, target); !moved) {
      return std::unexpected("Failed to rename '" + display_text(item->item) + "' to '" + display_text(target) +
                             "': " + core::os_error_text(moved.error()));
    }
  } else if (auto moved = platform::move_no_replace(item->item, target); !moved) {
    if (moved.error() == EEXIST) return already_exists();
    return std::unexpected("Failed to rename '" + display_text(item->item) + "' to '" + display_text(target) +
                           "': " + core::os_error_text(moved.error()));
  }
  return project_item_info(item->root, target);
}

CommandResult<void> delete_project_item(const WorkflowFileRoots& roots, std::string_view path) {
  ZUVI_TRY(item, resolve_project_item_path(roots, path, false));
  ZUVI_CHECK(ensure_not_package_part(*item));
  if (platform::is_directory(item->item)) {
    // Links inside (and a link named by the id) are removed themselves; their targets stay.
    std::error_code error;
    std::filesystem::remove_all(item->item, error);
    if (error) {
      return std::unexpected("Failed to delete folder '" + display_text(item->item) +
                             "': " + core::os_error_text(error.value()));
    }
    return {};
  }
  if (auto removed = platform::remove_file(item->item); !removed) {
    return std::unexpected("Failed to delete file '" + display_text(item->item) +
                           "': " + core::os_error_text(removed.error()));
  }
  return {};
}

CommandResult<void> reveal_project_item(const WorkflowFileRoots& roots, std::string_view path, std::stop_token stop) {
  ZUVI_TRY(item, resolve_project_item_path(roots, path, true));
  // The file manager gets the real location; a path that cannot be resolved is passed as it is.
  const std::string target = canonical_or_unchanged(item->item);
  if (auto revealed = platform::reveal_in_file_manager(target, std::move(stop)); !revealed) {
    return std::unexpected("Failed to reveal '" + display_text(target) + "': " + revealed.error());
  }
  return {};
}

CommandResult<void> copy_folder_recursive(const std::string& source, const std::string& destination) {
  if (auto made = platform::make_directories(destination); !made) {
    return std::unexpected(create_failure(destination, made.error()));
  }
  auto directory = platform::Directory::open(source);
  if (!directory) {
    return std::unexpected("Failed to read '" + display_text(source) + "': " + core::os_error_text(directory.error()));
  }
  // A folder copy writes only into folders it makes itself: one run for the
  // whole copy sweeps each of them once, however many files it receives.
  StagingRun run;
  return copy_folder_contents(*directory, source, destination, run);
}

CommandResult<CopyProjectItemsResult> copy_project_items(const WorkflowFileRoots& roots,
                                                         const std::vector<std::string>& paths,
                                                         std::string_view target_path) {
  if (paths.empty()) return std::unexpected("No project items were selected for copy.");
  ZUVI_TRY(target, resolve_project_item_path(roots, target_path, true));
  ZUVI_TRY(destination, destination_folder(target->item, "Paste target file has no parent folder."));
  if (auto made = platform::make_directories(*destination); !made) {
    return std::unexpected("Failed to create paste folder '" + display_text(*destination) +
                           "': " + core::os_error_text(made.error()));
  }
  // Every copy takes a free name in this folder: a single plain name that
  // nothing holds, so its path resolves to the folder's with the name joined,
  // and it is inside the root exactly when the folder is. This one check
  // answers for every new path of the paste.
  if (auto inside = ensure_inside_project_root(target->root, *destination); !inside) {
    return std::unexpected(std::move(inside.error()));
  }

  // The paste folder stays put for the whole copy; resolve it once.
  const std::string destination_form = canonical_or_unchanged(*destination);
  // Many items of one name each take the next number instead of testing
  // every number from the first again, and the paste folder is swept of
  // orphaned temporaries once, not once for every file.
  StagingRun run;
  CopyProjectItemsResult result;
  for (const std::string& entry : paths) {
    ZUVI_TRY(source, resolve_project_item_path(roots, entry, false));
    const auto name = final_name(source->item);
    if (!name || !is_valid_utf8(*name)) return std::unexpected("Project item cannot be copied.");

    std::filesystem::path copied;
    if (platform::is_directory(source->item)) {
      const std::string source_form = canonical_or_unchanged(source->item);
      if (path_starts_with(destination_form, source_form)) {
        return std::unexpected("Cannot copy a folder into itself or one of its children.");
      }
      auto created =
          place_under_free_name(*destination, *name, NameStyle::folder, platform::make_directory, &run.names);
      if (!created) return std::unexpected(create_failure(created.error().path, created.error().error));
      copied = std::move(*created);
      if (auto done = copy_folder_recursive(source->item, copied.native()); !done) {
        return std::unexpected(std::move(done.error()));
      }
    } else {
      auto file = platform::open_regular_file(platform::current_folder, source->item, true);
      if (!file) {
        // A FIFO or a device is never read: it would block or never end.
        if (file.error().not_regular) return std::unexpected("Project item cannot be copied.");
        return std::unexpected(
            copy_failure(source->item, unique_destination_path(*destination, *name), file.error().error));
      }
      auto staged = stage_under_free_name(*destination, *name, platform::copy_of(*file), &run);
      if (!staged) {
        return std::unexpected(
            copy_failure(source->item, path_named_by(staged.error(), *destination, *name), staged.error().error));
      }
      copied = std::move(staged->path);
    }
    ZUVI_TRY(node, project_item_info(target->root, copied.native()));
    result.copied.push_back(std::move(*node));
  }
  return result;
}

}  // namespace zuvi::projects
