/*
 * Creates a workflow's fixed subfolders by joining relative names onto a base folder and making
 * them in turn, ending at the first failure. The two functions share no state and differ in the
 * base: the given workflow folder, or `outputs` beside a document.
 */
#include "projects/workflow_folders.hpp"

#include <array>

#include "core/os_error.hpp"
#include "platform/files.hpp"
#include "projects/path_text.hpp"

namespace zuvi::projects {

CommandResult<void> create_workflow_package_dirs(std::string_view workflow_folder) {
  for (const std::string_view relative : {"inputs", "outputs/.zuvi/metadata/outputs"}) {
    if (auto made = platform::make_directories(join_path(workflow_folder, relative)); !made) {
      return std::unexpected(core::os_error_text(made.error()));
    }
  }
  return {};
}

CommandResult<void> ensure_workflow_folders(std::string_view document_path) {
  const auto folder = parent_path(document_path);
  if (!folder) return std::unexpected("Missing workflow folder");
  const std::string outputs = join_path(*folder, "outputs");
  constexpr std::array<std::string_view, 5> kFolders = {"exports", "timeline/proxies", "timeline/thumbnails",
                                                        "timeline/waveforms", ".zuvi/metadata/outputs"};
  for (const std::string_view relative : kFolders) {
    // For a document a.json in the folder flows, the second round makes timeline/proxies in
    // flows/outputs, whatever the document is called.
    const std::string path = join_path(outputs, relative);
    if (auto made = platform::make_directories(path); !made) {
      return std::unexpected("Failed to create '" + display_text(path) + "': " + core::os_error_text(made.error()));
    }
  }
  return {};
}

}  // namespace zuvi::projects
