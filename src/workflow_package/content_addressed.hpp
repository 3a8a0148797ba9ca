#pragma once

// Media a workflow depends on is kept in its `inputs` folder under a name
// made from the content: the SHA-256 digest in lower-case hex, a period and
// a short extension taken from the name given with the import. The same
// bytes land in the same file however often they come, a stored file is
// never overwritten (its name vouches for its content), and the source is
// read once, hashing and copying in one pass.
//
//   import_workflow_dependency  (async)  workflowPath, name, path, onProgress?  -> stored path
//   import_workflow_bytes       (async)  raw body + x-workflow-import header    -> stored path

#include <chrono>
#include <string>
#include <string_view>

#include "core/byte_source.hpp"
#include "core/command_error.hpp"
#include "core/download_progress.hpp"
#include "platform/files.hpp"
#include "projects/workflow_file_roots.hpp"

namespace zuvi::workflow_package {

// `digest` "." extension, the extension being the given name's in lower
// case when it is 0 to 12 ASCII letters or digits ("" for a name ending in a
// period), else "bin".
std::string content_addressed_name(std::string_view digest, std::string_view given_name);

// Gives a complete staged file (synced and closed) its content-addressed
// name in `folder`, never replacing: an existing file of that name is kept
// and answered, and the staged one dropped. "failed to persist temporary
// file path: <system error text>" for any other failure.
CommandResult<std::string> persist_content_addressed(platform::StagingFile& staged, const std::string& folder,
                                                     std::string_view given_name, std::string_view digest);

// A file that already lies inside the workflow's `inputs` or `outputs` is
// answered as it was named, unread; anything that is not a regular file
// answers "Only files can be imported." before a byte is read. `now` is
// what the pacing of `report` reads the time from; a report goes out right
// after the reading it was decided on.
CommandResult<std::string> import_workflow_dependency(const projects::WorkflowFileRoots& roots,
                                                      std::string_view workflow_path, std::string_view name,
                                                      std::string_view path, const core::ProgressFn& report,
                                                      const core::SteadyNowFn& now = &std::chrono::steady_clock::now);

// The body is hashed and written as it arrives, into a staged file that takes
// its content-addressed name only once the body is complete: a body that
// breaks off leaves nothing under a real name.
CommandResult<std::string> import_workflow_bytes(std::string_view workflow_path, std::string_view name,
                                                 core::ByteSource& body);

#ifdef ZUVI_TEST_HOOKS
// Test seam: each read of an import's source waits this long first (zero
// ends it), so that tests see a slow copy.
void set_import_read_delay(std::chrono::milliseconds delay);
#endif

}  // namespace zuvi::workflow_package
