#include "workflow_package/drafts.hpp"

#include <cerrno>

#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "platform/files.hpp"
#include "projects/path_resolvers.hpp"
#include "projects/path_text.hpp"
#include "projects/workflow_folders.hpp"
#include "workflow_package/atomic_text.hpp"

namespace zuvi::workflow_package {

namespace {

using projects::display_text;

// A ".zvw" document (the extension byte for byte) with a folder named
// exactly ".runtime" among its ancestors. A ".." would let a path that names
// such a folder lead anywhere else, so it is refused outright.
bool is_draft_path(std::string_view path) {
  const auto name = projects::final_name(path);
  if (!name || projects::name_extension(*name) != std::optional<std::string_view>("zvw")) return false;
  bool below_runtime = false;
  for (const std::string_view component : projects::path_names(path)) {
    if (component == "..") return false;
    if (component == ".runtime") below_runtime = true;
  }
  return below_runtime;
}

}  // namespace

CommandResult<std::string> ensure_workflow_draft(std::string_view path) {
  auto document = projects::workflow_save_path(path);
  if (!document) return document;
  if (!is_draft_path(*document)) return std::unexpected("Invalid draft path");
  auto folder = projects::workflow_dir_of(*document);
  if (!folder) return folder;
  if (auto made = projects::create_workflow_package_dirs(*folder); !made) return std::unexpected(made.error());
  // Only a document itself is kept: a link planted under its name would make
  // the draft some file elsewhere, read and then saved over.
  if (const auto existing = platform::link_status(*document); existing && S_ISREG(existing->st_mode)) {
    return display_text(*document);
  }

  ZUVI_TRY(staged, stage_text(*folder, *projects::final_name(*document), empty_workflow_document, false));
  // A document that appeared meanwhile wins; this one is dropped.
  if (auto placed = platform::place_unless_file_there(*staged, *document); !placed) {
    return std::unexpected(persist_failure(placed.error()));
  }
  return display_text(*document);
}

CommandResult<WorkflowPackageFile> open_workflow_package(std::string_view path) {
  ZUVI_TRY(document, projects::resolve_workflow_path(path));
  if (auto package = projects::validate_workflow_package_dir(*document); !package) {
    return std::unexpected(std::move(package.error()));
  }
  auto text = platform::read_regular_file(*document);
  if (!text) {
    // Only a race can put something else than a file there now.
    return std::unexpected(core::os_error_text(text.error().not_regular ? EINVAL : text.error().error));
  }
  if (!projects::is_valid_utf8(*text)) return std::unexpected("stream did not contain valid UTF-8");
  return WorkflowPackageFile{display_text(*document), display_text(*projects::final_name(*document)),
                             std::move(*text)};
}

}  // namespace zuvi::workflow_package
