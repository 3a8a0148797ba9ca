#pragma once

#include <string>

namespace zuvi::core {

// The system's message for an errno value in the form the messages of this
// application carry: "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// The same for the calling thread's current errno.
std::string last_os_error_text();

}  // namespace zuvi::core
