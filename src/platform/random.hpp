#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zuvi::platform {

// Fills `bytes` from the kernel's random source (getrandom(2)), which is
// suitable for secrets; waits only while the source is not yet seeded at
// boot.
void fill_random(std::span<std::uint8_t> bytes);

// `byte_count` random bytes as lower-case hex digits: a secret that travels in
// URLs and scripts.
std::string random_hex(std::size_t byte_count);

// Random ASCII letters and digits from the kernel's generator, for temporary
// file names that must not collide between writers or processes.
std::string random_alphanumeric(std::size_t length);

}  // namespace zuvi::platform
