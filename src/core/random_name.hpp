#pragma once

#include <cstddef>
#include <string>

namespace zuvi::core {

// Random ASCII letters and digits from the kernel's generator, for temporary
// file names that must not collide between writers or processes.
std::string random_alphanumeric(std::size_t length);

}  // namespace zuvi::core
