#include "file_helpers/atomic_write.hpp"

#include "platform/files.hpp"

namespace zuvi::file_helpers {

namespace {

void make_parents(const std::filesystem::path& target, const AtomicWriteOptions& options) {
  if (options.create_parents && target.has_parent_path() && !platform::holds_nul(target.native())) {
    // A folder that cannot be made shows as the write's own failure.
    (void)platform::make_directories(target.parent_path());
  }
}

}  // namespace

std::expected<void, int> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                               const AtomicWriteOptions& options) {
  make_parents(target, options);
  return platform::replace_file(target, bytes, options.final_link);
}

std::expected<void, int> write_file_atomically_with(const std::filesystem::path& target, const AtomicFill& fill,
                                                    const AtomicWriteOptions& options) {
  make_parents(target, options);
  return platform::replace_file_with(target, fill, options.final_link);
}

}  // namespace zuvi::file_helpers
