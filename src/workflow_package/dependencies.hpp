#pragma once

// The check a document's media references pass before it is saved: every
// path that an asset record, a node's direct inputs or a timeline clip
// names must lie inside the workflow's `inputs` or `outputs` folder and be a
// file there, so the document stays valid wherever its package is copied.

#include <string_view>

#include "core/command_error.hpp"
#include "core/json_read.hpp"

namespace zuvi::workflow_package {

// Parses the text (the JSON reader's message on failure), requires `kind`
// "zuvi.workflow" ("Invalid workflow document") and checks every candidate
// record in document order; the first refused reference answers
// "Missing or external workflow dependency: <reference>".
CommandResult<void> validate_workflow_dependencies(std::string_view folder, std::string_view text);

// One candidate record: its `path`, `projectPath`, `metadataPath`,
// `thumbnailPath`, `firstFramePath` and `lastFramePath`, each when it is a
// string. A value that is not an object has none.
CommandResult<void> check_workflow_dependency(std::string_view folder, const core::json_read::Json& record);

}  // namespace zuvi::workflow_package
