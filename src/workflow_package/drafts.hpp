#pragma once

// The document of a workflow that was never saved lives in a draft folder
// below a `.runtime` folder; opening hands a saved document's text to the
// page unparsed.
//
//   ensure_workflow_draft  (async)  path  -> the draft document path
//   open_workflow_package  (async)  path  -> WorkflowPackageFile

#include <string>
#include <string_view>

#include "core/command_error.hpp"

namespace zuvi::workflow_package {

// The document a new draft starts with: an empty graph, exactly these bytes.
inline constexpr std::string_view empty_workflow_document =
    R"({"kind":"zuvi.workflow","schemaVersion":"1.0","graph":{"schemaVersion":"1.0","nodes":[],"edges":[]}})";

struct WorkflowPackageFile {
  std::string path;     // displayed
  std::string name;     // the document's final name, displayed
  std::string content;  // the whole text, unchanged
};

// Normalises the path as a save would (a document goes into a folder named
// after its stem), refuses anything but a ".zvw" document below a folder
// named exactly ".runtime", creates the package folders (again on every
// call) and, when no entry holds the document's name, writes the empty
// document. An existing document is never read or rewritten, and of two
// calls racing for one new draft the first write wins and both succeed.
CommandResult<std::string> ensure_workflow_draft(std::string_view path);

// The document's text when its folder is a complete package.
CommandResult<WorkflowPackageFile> open_workflow_package(std::string_view path);

}  // namespace zuvi::workflow_package
