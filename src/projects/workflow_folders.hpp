#pragma once

// Creation of the fixed folders of a workflow folder: the package folders
// that drafts and saves start from, and the folders below `outputs` that the
// timeline writes into. The package check and the document's folder are in
// path_resolvers.hpp. Both operations create every missing ancestor, count an
// existing folder as success and leave what they made when a later step
// fails, so two jobs creating the same folders at once both succeed.

#include <string_view>

#include "core/command_error.hpp"

namespace zuvi::projects {

// Creates `inputs` and outputs/.zuvi/metadata/outputs in `workflow_folder`
// (and the folder itself when it is missing); nothing else. A failure
// answers the system error text alone.
CommandResult<void> create_workflow_package_dirs(std::string_view workflow_folder);

// Creates, below the `outputs` folder beside the document: exports,
// timeline/proxies, timeline/thumbnails, timeline/waveforms and
// .zuvi/metadata/outputs. Not `inputs`. "Missing workflow folder" for a
// document path without a parent; "Failed to create '{0}': {1}" at the first
// folder that cannot be made.
CommandResult<void> ensure_workflow_folders(std::string_view document_path);

}  // namespace zuvi::projects
