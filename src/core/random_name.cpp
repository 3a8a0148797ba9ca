#include "core/random_name.hpp"

#include <sys/random.h>

#include <array>
#include <cstdint>

namespace zuvi::core {

std::string random_alphanumeric(std::size_t length) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::size_t alphabet_size = sizeof alphabet - 1;
  std::string out;
  out.reserve(length);
  std::array<std::uint8_t, 64> pool{};
  std::size_t used = pool.size();
  while (out.size() < length) {
    if (used == pool.size()) {
      std::size_t filled = 0;
      while (filled < pool.size()) {
        const ssize_t n = getrandom(pool.data() + filled, pool.size() - filled, 0);
        if (n > 0) filled += static_cast<std::size_t>(n);
      }
      used = 0;
    }
    const std::uint8_t byte = pool[used++];
    // Reject the tail of the byte range so every character is equally likely.
    if (byte >= 256 - (256 % alphabet_size)) continue;
    out.push_back(alphabet[byte % alphabet_size]);
  }
  return out;
}

std::string temporary_file_name() { return ".tmp" + random_alphanumeric(6); }

}  // namespace zuvi::core
