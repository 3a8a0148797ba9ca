#include "platform/random.hpp"

#include <sys/random.h>

#include <vector>

#include "core/text.hpp"

namespace zuvi::platform {

void fill_random(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // Fails only when interrupted by a signal; a request this small is never cut short otherwise.
    const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n > 0) filled += static_cast<std::size_t>(n);
  }
}

std::string random_hex(std::size_t byte_count) {
  std::vector<std::uint8_t> bytes(byte_count);
  fill_random(bytes);
  return core::hex_lower(bytes);
}

}  // namespace zuvi::platform
