#pragma once

// The dispatcher's own structured arguments and their readers. Each reader
// takes the argument's parsed JSON value (object form by key, or array form
// by position) and answers the value or the one message of the first fault.
// The subsystems' requests are read by their own commands modules.

#include <string>
#include <vector>

#include "core/json_read.hpp"

namespace zuvi::shell {

using core::json_read::Json;
using core::json_read::Read;

// A file-type filter of the open and save dialogs: extensions without their
// dot; "*" for every file.
struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};
Read<std::vector<DialogFilter>> deserialize_dialog_filters(const Json& value);

}  // namespace zuvi::shell
