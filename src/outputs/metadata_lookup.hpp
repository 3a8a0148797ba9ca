#pragma once

// Finds the metadata document that describes a media file: the workflow is
// the nearest ancestor folder holding a `.zvw` entry, its documents are tried
// newest first, and a document matches when its recorded media path is the
// same file, or, when that path no longer resolves, when a recorded path,
// name, storage key or URL ends in the file's name (ASCII case ignored).
// Paths are compared exactly: Cat.png and cat.png are two files.
//
//   read_project_output_metadata_for_media  (async)  path -> WorkflowPackageFile | null

#include <optional>
#include <string>
#include <string_view>

#include "core/command_error.hpp"
#include "outputs/metadata_document.hpp"
#include "projects/workflow_file_roots.hpp"
#include "workflow_package/drafts.hpp"

namespace zuvi::outputs {

using workflow_package::WorkflowPackageFile;

// The text of the metadata document at `path`; none when it cannot be read,
// is larger than max_metadata_document_bytes or is not UTF-8 (a document that
// a lookup or listing passes over).
std::optional<std::string> read_metadata_document_text(const std::string& path);

// The document whose media is `path`, its media paths absolute; none when
// no document matches. Failures: the output path messages; "Failed to read
// '{0}': {1}" for a metadata folder that cannot be listed. Documents that
// cannot be read, rewritten or parsed are passed over.
CommandResult<std::optional<WorkflowPackageFile>> find_output_metadata_for_media(
    const projects::WorkflowFileRoots& roots, std::string_view path);

// A path recorded in a metadata document, made usable: a scoped text whose
// joined path exists (its root need not be opened), otherwise an existing
// output path. "Metadata media path must stay inside the project root." for
// a scoped text that climbs out of its root.
CommandResult<std::string> resolve_metadata_media_path(const projects::WorkflowFileRoots& roots, std::string_view text);

}  // namespace zuvi::outputs
