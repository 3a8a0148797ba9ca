#include "core/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace zuvi::core {

std::string os_error_text(int error_number) {
  // strerror_r's GNU form may return a static string instead of filling the buffer.
  char buffer[256] = {};
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace zuvi::core
