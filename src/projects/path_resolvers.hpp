#pragma once

// The checks that workflow, output and media path arguments go through before
// any command touches a file. Each answers the first failing check's message
// and otherwise a path the command uses unchanged (never a canonical form).
// Paths keep their bytes, so a folder whose name is not valid UTF-8 still
// resolves; only the messages show display text.

#include <string>
#include <string_view>

#include "core/command_error.hpp"
#include "projects/scoped_path.hpp"
#include "projects/workflow_file_roots.hpp"

namespace zuvi::projects {

// A workflow document path, absolute or scoped (a scoped one needs no opened
// root); ".zvw" is added when the name has no extension; the document must exist
// and be a regular file (links followed): "Workflow path '{0}' is not a file."
CommandResult<std::string> resolve_workflow_path(std::string_view text);

// `label` is "reference" or "save".
CommandResult<std::string> validate_workflow_file_path(std::string_view text, std::string_view label);

// Where a document is to be written: inside a folder named after its stem.
CommandResult<std::string> workflow_save_path(std::string_view text);

// An existing regular media file, absolute or scoped.
CommandResult<std::string> resolve_media_path(const WorkflowFileRoots& roots, std::string_view text);

// A media path relative to the workflow document's folder, or absolute, or scoped.
CommandResult<std::string> resolve_workflow_media_path(const WorkflowFileRoots& roots, std::string_view workflow_path,
                                                       std::string_view text);

// An existing output entry, absolute or scoped.
CommandResult<std::string> resolve_output_path(const WorkflowFileRoots& roots, std::string_view text);

CommandResult<std::string> validate_output_path(std::string_view text, bool must_exist);

// Refuses `inputs`, `outputs` and "*.zvw" directly in the workflow folder.
CommandResult<void> ensure_not_package_part(const ProjectItemPath& item);

// The document's folder; "Missing workflow directory" when it has none.
CommandResult<std::string> workflow_dir_of(std::string_view document_path);

// The document's folder when the document is a file and the folder holds
// `inputs` and `outputs` folders.
CommandResult<std::string> validate_workflow_package_dir(std::string_view document_path);

}  // namespace zuvi::projects
