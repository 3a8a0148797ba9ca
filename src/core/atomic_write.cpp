#include "core/atomic_write.hpp"

#include "platform/files.hpp"

namespace zuvi::core {

std::expected<void, int> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                               const AtomicWriteOptions& options) {
  if (options.create_parents && target.has_parent_path() && !platform::holds_nul(target.native())) {
    // A folder that cannot be made shows as the write's own failure below.
    (void)platform::make_directories(target.parent_path());
  }
  return platform::replace_file(target, bytes);
}

}  // namespace zuvi::core
