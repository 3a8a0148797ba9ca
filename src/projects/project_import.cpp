/*
 * Settles one destination folder for the whole request, then takes the files one after another in
 * the order given. Each gets a safe name, is staged from a local path or from sent content, and is
 * reported under the path it really landed on. One StagingRun is passed through the whole loop, so
 * the free-name search and the sweep carry over from file to file.
 */
#include "projects/project_import.hpp"

#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "platform/files.hpp"
#include "projects/item_names.hpp"
#include "projects/path_text.hpp"
#include "projects/scoped_path.hpp"
#include "projects/staged_file.hpp"

namespace zuvi::projects {

namespace {

std::string shown(const std::filesystem::path& path) { return display_text(path.native()); }

CommandResult<StagedFile> import_one(const std::string& destination, const ProjectImportFileInput& file,
                                     const std::string& safe_name, StagingRun& run) {
  const auto target_of = [&](const StageFailure& failure) { return path_named_by(failure, destination, safe_name); };
  // A path of only spaces trims to empty and falls through to the sent content. The view points
  // into `file`, which outlives this call.
  const std::string_view source = file.source_path ? trim_text(*file.source_path) : std::string_view();
  if (!source.empty()) {
    const std::string source_path(source);
    const auto not_a_file = [&] { return std::unexpected("Import source '" + display_text(source) + "' is not a file."); };
    // Tested before opening, and again on the open file: a FIFO or a device
    // is refused without ever being read.
    if (!platform::is_regular_file(source_path)) return not_a_file();
    auto opened = platform::open_regular_file(platform::current_folder, source_path, true);
    // Only a starting value: each branch below either replaces it or returns.
    std::expected<StagedFile, StageFailure> staged = std::unexpected(StageFailure{});
    if (opened) {
      staged = stage_under_free_name(destination, safe_name, platform::copy_of(*opened), &run);
    } else if (opened.error().not_regular) {
      return not_a_file();
    } else {
      // An open failure is recast as a staging failure with an empty path, so both kinds share the
      // message below.
      staged = std::unexpected(StageFailure{false, {}, opened.error().error});
    }
    if (!staged) {
      return std::unexpected("Failed to copy '" + display_text(source) + "' to '" + shown(target_of(staged.error())) +
                             "': " + core::os_error_text(staged.error().error));
    }
    return std::move(*staged);
  }
  // This asks whether content was sent, not how much: a present but empty `bytes` passes and makes
  // a zero-byte file.
  if (!file.bytes && !file.body) return std::unexpected("No file content was provided for '" + safe_name + "'.");
  auto staged = stage_under_free_name(
      destination, safe_name, file.body ? platform::contents_of(*file.body) : platform::bytes_of(*file.bytes), &run);
  if (!staged) {
    return std::unexpected("Failed to write '" + shown(target_of(staged.error())) +
                           "': " + core::os_error_text(staged.error().error));
  }
  return std::move(*staged);
}

}  // namespace

CommandResult<ImportProjectFilesResult> import_files_into_folder(const WorkflowFileRoots& roots,
                                                                 const std::vector<ProjectImportFileInput>& files,
                                                                 std::string_view target_path) {
  ZUVI_TRY(target, resolve_project_item_path(roots, target_path, true));
  // A target that is not a folder stands for the folder around it: "/w/a.png" imports into "/w".
  std::string destination = target->item;
  if (!platform::is_directory(destination)) {
    auto parent = parent_path(destination);
    if (!parent) return std::unexpected("Import target file has no parent folder.");
    destination = std::move(*parent);
  }
  // Checked before the folder is made, so an empty request creates nothing.
  if (files.empty()) return std::unexpected("No files were provided for import.");
  if (auto made = platform::make_directories(destination); !made) {
    return std::unexpected("Failed to create import folder '" + display_text(destination) +
                           "': " + core::os_error_text(made.error()));
  }

  ImportProjectFilesResult result;
  result.imported.reserve(files.size());
  // Many files of one name each take the next number instead of testing
  // every number from the first again, and the folder is swept of orphaned
  // temporaries once, not once for every file.
  StagingRun run;
  for (const ProjectImportFileInput& file : files) {
    const std::string safe_name = safe_import_file_name(file.name);
    std::string kind = media_kind_for_path(safe_name);
    // The first failure ends the import with its message, and the entries gathered so far are not
    // returned.
    ZUVI_TRY(staged, import_one(destination, file, safe_name, run));
    const auto written_name = final_name(staged->path.native());
    ProjectFileEntry entry;
    entry.path = project_item_id(target->root, staged->path.native());
    // The name on disk can differ from `safe_name` once a free one was chosen, so it is reported
    // when it is valid UTF-8.
    entry.name = written_name && is_valid_utf8(*written_name) ? std::string(*written_name) : safe_name;
    entry.kind = std::move(kind);
    entry.size_bytes = staged->size;
    result.imported.push_back(std::move(entry));
  }
  return result;
}

}  // namespace zuvi::projects
