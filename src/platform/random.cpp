#include "platform/random.hpp"

#include <sys/random.h>

#include <array>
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

std::string random_alphanumeric(std::size_t length) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::size_t alphabet_size = sizeof alphabet - 1;
  std::string out;
  out.reserve(length);
  std::array<std::uint8_t, 64> pool{};
  std::size_t used = pool.size();
  while (out.size() < length) {
    if (used == pool.size()) {
      fill_random(pool);
      used = 0;
    }
    const std::uint8_t byte = pool[used++];
    // Reject the tail of the byte range so every character is equally likely.
    if (byte >= 256 - (256 % alphabet_size)) continue;
    out.push_back(alphabet[byte % alphabet_size]);
  }
  return out;
}

}  // namespace zuvi::platform
