#pragma once

#include <expected>
#include <filesystem>

namespace zuvi::platform {

// Creates a symbolic link named `link` that points at `target` exactly as
// given (symlink(2)); EEXIST when the name is taken, EINVAL for a path
// holding a NUL.
std::expected<void, int> make_symlink(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace zuvi::platform
