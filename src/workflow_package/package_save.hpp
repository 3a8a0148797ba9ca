#pragma once

// Saving a workflow: in place when the destination is the current document,
// otherwise as a new package assembled in a hidden staging folder beside the
// new workflow folder and renamed into place in one step, so the new folder
// shows up complete or not at all. An existing folder is never merged into
// or replaced, and the source package is only read.
//
//   save_workflow_package  (async)  source, destination, content  -> saved path

#include <string>
#include <string_view>

#include "core/command_error.hpp"

namespace zuvi::workflow_package {

CommandResult<std::string> save_workflow_package(std::string_view source, std::string_view destination,
                                                 std::string_view content);

#ifdef ZUVI_TEST_HOOKS
// Test seam: new-package saves fail with this errno right before the staging
// folder would be renamed into place (0 ends it).
void set_save_failure_before_rename(int error_number);
#endif

}  // namespace zuvi::workflow_package
