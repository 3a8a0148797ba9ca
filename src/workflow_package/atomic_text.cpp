/*
 * Writes text in two stages: stage_text fills and finishes a temporary file in the target's
 * folder, and write_text_atomically then places it over the path. The target name is not touched
 * until the whole text is written and finish_writing has succeeded. A caller that must keep an
 * existing file uses stage_text alone and places the result itself.
 */
#include "workflow_package/atomic_text.hpp"

#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "projects/path_text.hpp"

namespace zuvi::workflow_package {

std::string creation_failure(int error, const std::filesystem::path& path) {
  return core::os_error_text(error) + " at path \"" + projects::display_text(path.native()) + "\"";
}

std::string persist_failure(int error) { return "failed to persist temporary file: " + core::os_error_text(error); }

CommandResult<platform::StagingFile> stage_text(const std::filesystem::path& folder, std::string_view target_name,
                                                std::string_view text, bool keep_mode_of_target) {
  mode_t mode = 0666;
  bool exact_mode = false;
  if (keep_mode_of_target) {
    if (const auto existing = platform::status(folder / target_name); existing && S_ISREG(existing->st_mode)) {
      // The mask drops the file type bits, so st_mode 0100640 becomes 0640. A missing target, or
      // one that is not a regular file, leaves 0666 and exact_mode false.
      mode = existing->st_mode & 07777;
      exact_mode = true;
    }
  }
  // Without a name of its own (O_TMPFILE), the temporary file is shown by
  // the folder it was to be made in.
  auto staging = platform::StagingFile::create(folder, target_name, mode, exact_mode);
  if (!staging) return std::unexpected(creation_failure(staging.error(), folder));
  if (auto written = platform::write_all(staging->fd(), text.data(), text.size()); !written) {
    return std::unexpected(core::os_error_text(written.error()));
  }
  if (auto finished = staging->finish_writing(); !finished) return std::unexpected(core::os_error_text(finished.error()));
  // Ownership moves to the caller, who still has to place the file.
  return std::move(*staging);
}

CommandResult<void> write_text_atomically(std::string_view path, std::string_view text) {
  const auto folder = projects::parent_path(path);
  const auto name = projects::final_name(path);
  // Both parts are needed before staging: the folder to create the file in, the name to look up
  // the old mode.
  if (!folder || !name) return std::unexpected("Missing workflow directory");
  ZUVI_TRY(staged, stage_text(*folder, *name, text, true));
  if (auto placed = staged->place(std::string(path), true); !placed) return std::unexpected(persist_failure(placed.error()));
  return {};
}

}  // namespace zuvi::workflow_package
