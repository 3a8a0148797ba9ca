#pragma once

// SipHash with a chosen number of compression and finalisation rounds. Cache
// keys that other installations and earlier versions computed stay valid only
// while the exact function (1 and 3 rounds, both keys zero) is kept.

#include <cstdint>
#include <string>
#include <string_view>

namespace zuvi::core {

struct SipHashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// SipHash-c-d of `bytes`.
std::uint64_t siphash(std::string_view bytes, int compression_rounds, int finalization_rounds, SipHashKey key = {});

// SipHash-1-3 with both keys zero.
std::uint64_t siphash_1_3(std::string_view bytes);

// Sixteen lower-case hexadecimal digits, leading zeros kept.
std::string hex_u64(std::uint64_t value);

}  // namespace zuvi::core
