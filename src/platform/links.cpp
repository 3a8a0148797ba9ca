/*
 * Creates symbolic links through symlink(2), reporting failure as an errno value.
 */
#include "platform/links.hpp"

#include <unistd.h>

#include <cerrno>

#include "platform/files.hpp"

namespace zuvi::platform {

std::expected<void, int> make_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  // c_str() would end at an embedded NUL, naming a shorter path.
  if (holds_nul(target.native()) || holds_nul(link.native())) return std::unexpected(EINVAL);
  if (::symlink(target.c_str(), link.c_str()) != 0) return std::unexpected(errno);
  return {};
}

}  // namespace zuvi::platform
