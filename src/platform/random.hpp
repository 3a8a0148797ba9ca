#pragma once

#include <cstdint>
#include <span>

namespace zuvi::platform {

// Fills `bytes` from the kernel's random source (getrandom(2)), which is
// suitable for secrets; waits only while the source is not yet seeded at
// boot.
void fill_random(std::span<std::uint8_t> bytes);

}  // namespace zuvi::platform
