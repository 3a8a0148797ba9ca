/*
 * Stores results in the `outputs` folder beside a workflow document and lists the media already
 * there. Both entry points derive that folder from the workflow path and stop with an error when
 * it cannot be resolved. A write makes the folder, stages the body under a free name and builds
 * its reply from the file as placed. A listing collects entries with their times, sorts on those
 * times and then returns the file records alone.
 */
#include "outputs/output_folder.hpp"

#include <algorithm>
#include <tuple>

#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "outputs/media_mapping.hpp"
#include "platform/files.hpp"
#include "projects/item_names.hpp"
#include "projects/path_resolvers.hpp"
#include "projects/path_text.hpp"
#include "projects/staged_file.hpp"

namespace zuvi::outputs {

namespace {

using projects::display_text;

constexpr std::string_view kUnnamedOutput = "output-media";

// Tells whether a stem marks a frame image. The stem is lowered first, so the suffixes here must
// stay in lower case: "clip_firstFrame" becomes "clip_firstframe" and matches. A stem that is not
// UTF-8 never matches, so such a file stays in the listing.
bool is_frame_image_stem(std::string_view stem) {
  if (!projects::is_valid_utf8(stem)) return false;
  const std::string lower = projects::ascii_lower(stem);
  return lower.ends_with("_thumbnail") || lower.ends_with("_firstframe") || lower.ends_with("_lastframe");
}

// Replaces a name that is not UTF-8 as a whole, so several such files can share one shown name;
// their paths still go through display_text.
std::string shown_name(std::string_view name) {
  return projects::is_valid_utf8(name) ? std::string(name) : std::string(kUnnamedOutput);
}

// Builds the path without looking at the disk: a document resolved to /work/a.json gives
// /work/outputs, whether or not that folder exists.
CommandResult<std::string> outputs_folder_of(std::string_view workflow_path) {
  ZUVI_TRY(document, projects::resolve_workflow_path(workflow_path));
  const auto folder = projects::parent_path(*document);
  if (!folder) return std::unexpected("Missing workflow folder");
  return projects::join_path(*folder, "outputs");
}

}  // namespace

CommandResult<projects::ProjectFileEntry> write_workflow_output_binary_file(std::string_view workflow_path,
                                                                            std::string_view name,
                                                                            core::ByteSource& body) {
  ZUVI_TRY(outputs, outputs_folder_of(workflow_path));
  const std::string file_name = projects::safe_import_file_name(name);
  // The staged file is created inside this folder, so the folder has to exist first; one that is
  // already there counts as success.
  if (auto made = platform::make_directories(*outputs); !made) {
    return std::unexpected("Failed to create workflow outputs folder '" + display_text(*outputs) +
                           "': " + core::os_error_text(made.error()));
  }
  auto stored = projects::stage_under_free_name(*outputs, file_name, platform::contents_of(body));
  if (!stored) {
    if (!stored.error().placing) return std::unexpected(core::os_error_text(stored.error().error));
    return std::unexpected("Failed to save workflow output: " + core::os_error_text(stored.error().error));
  }
  // The free name may differ from `file_name`, so the reply is read off the path the file really
  // got.
  const std::string placed = stored->path.native();
  const auto placed_name = projects::final_name(placed);
  projects::ProjectFileEntry entry;
  entry.path = display_text(placed);
  entry.name = placed_name ? shown_name(*placed_name) : std::string(kUnnamedOutput);
  entry.kind = projects::media_kind_for_path(placed);
  const auto info = platform::status(placed);
  // The output is already stored here, so a failed status gives size 0 instead of failing the
  // command.
  entry.size_bytes = info ? static_cast<std::uint64_t>(info->st_size) : 0;
  return entry;
}

CommandResult<void> list_output_folder(std::string_view folder, std::vector<OutputFolderEntry>& list) {
  const std::string path(folder);
  // A plain file under this name, or a path whose status cannot be read, also counts as nothing to
  // list.
  if (!platform::is_directory(path)) return {};
  auto directory = platform::Directory::open(path);
  if (!directory) {
    return std::unexpected("Failed to read '" + display_text(path) + "': " + core::os_error_text(directory.error()));
  }
  const platform::Directory::Listing listing = directory->read_all();
  // Checked before the loop because read_all hands back the entries it had read before an error; a
  // partial listing must not reach `list`.
  if (listing.error != 0) return std::unexpected("Failed to read output entry: " + core::os_error_text(listing.error));

  for (const platform::DirectoryEntry& entry : listing.entries) {
    if (entry.type != platform::EntryType::regular) continue;
    if (is_frame_image_stem(projects::name_stem(entry.name))) continue;
    const std::string kind = projects::media_kind_for_path(entry.name);
    if (!is_preview_media_kind(kind)) continue;
    const std::string entry_path = projects::join_path(path, entry.name);
    OutputFolderEntry listed;
    listed.file.path = display_text(entry_path);
    listed.file.name = shown_name(entry.name);
    listed.file.kind = kind;
    // A file removed since the listing was read is still added, with no time and its size left at
    // the default.
    if (const auto info = platform::status(entry_path)) {
      listed.file.size_bytes = static_cast<std::uint64_t>(info->st_size);
      listed.modified = info->st_mtim;
    }
    list.push_back(std::move(listed));
  }
  return {};
}

CommandResult<std::vector<projects::ProjectFileEntry>> list_workflow_outputs(std::string_view workflow_path) {
  ZUVI_TRY(outputs, outputs_folder_of(workflow_path));
  std::vector<OutputFolderEntry> listed;
  ZUVI_CHECK(list_output_folder(*outputs, listed));

  // Seconds compare first, then nanoseconds: (10, 5) sorts ahead of (10, 3), and both ahead of (9,
  // 900).
  const auto key = [](const OutputFolderEntry& entry) {
    const std::timespec time = entry.modified.value_or(std::timespec{});
    return std::tuple(time.tv_sec, time.tv_nsec);
  };
  std::stable_sort(listed.begin(), listed.end(),
                   [&](const OutputFolderEntry& a, const OutputFolderEntry& b) { return key(a) > key(b); });
  std::vector<projects::ProjectFileEntry> files;
  files.reserve(listed.size());
  for (OutputFolderEntry& entry : listed) files.push_back(std::move(entry.file));
  return files;
}

}  // namespace zuvi::outputs
