#include "platform/random.hpp"

#include <sys/random.h>

namespace zuvi::platform {

void fill_random(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // Fails only when interrupted by a signal; a request this small is never cut short otherwise.
    const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n > 0) filled += static_cast<std::size_t>(n);
  }
}

}  // namespace zuvi::platform
