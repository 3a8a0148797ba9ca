#pragma once

// Output files are never overwritten: a finished file takes the first free
// name in its folder (the name itself, then stem_2.ext, stem_3.ext, ...),
// and a name that another writer takes between the look and the move sends
// it on to the next one.

#include <string>
#include <string_view>

#include "core/command_error.hpp"
#include "platform/files.hpp"

namespace zuvi::output_download {

// Places a complete staged file under the first free
// name for `name` in `folder`; answers the placed path. Any failure other
// than a taken name answers "Failed to save workflow output: <system error
// text>" and the staged file is dropped.
CommandResult<std::string> save_workflow_output(platform::StagingFile& file, const std::string& folder,
                                                std::string_view name);

}  // namespace zuvi::output_download
