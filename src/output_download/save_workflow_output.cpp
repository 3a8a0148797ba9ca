/*
 * Gives a finished staged file its place through the shared free-name search and turns a system
 * error into the command's message.
 */
#include "output_download/save_workflow_output.hpp"

#include "core/os_error.hpp"
#include "projects/staged_file.hpp"

namespace zuvi::output_download {

CommandResult<std::string> save_workflow_output(platform::StagingFile& file, const std::string& folder,
                                                std::string_view name) {
  auto placed = projects::place_staged_under_free_name(file, folder, name);
  if (!placed) return std::unexpected("Failed to save workflow output: " + core::os_error_text(placed.error().error));
  // May differ from the wanted name, so callers must use this path.
  return placed->native();
}

}  // namespace zuvi::output_download
