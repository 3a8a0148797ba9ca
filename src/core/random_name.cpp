/*
 * Builds a random string by drawing bytes in batches of 64 and turning each accepted byte into one
 * character.
 */
#include "core/random_name.hpp"

#include <array>
#include <cstdint>

#include "platform/random.hpp"

namespace zuvi::core {

std::string random_alphanumeric(std::size_t length) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::size_t alphabet_size = sizeof alphabet - 1;
  std::string out;
  out.reserve(length);
  std::array<std::uint8_t, 64> pool{};
  // Starting as used up makes the first pass fill the pool; a length of zero draws nothing.
  std::size_t used = pool.size();
  while (out.size() < length) {
    if (used == pool.size()) {
      platform::fill_random(pool);
      used = 0;
    }
    const std::uint8_t byte = pool[used++];
    // Reject the tail of the byte range so every character is equally likely.
    if (byte >= 256 - (256 % alphabet_size)) continue;
    // 256 % 62 is 8, so only bytes 0 to 247 arrive here, four full runs of the alphabet: 247 gives
    // index 61, '9'.
    out.push_back(alphabet[byte % alphabet_size]);
  }
  return out;
}

}  // namespace zuvi::core
