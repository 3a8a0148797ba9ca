#include "core/atomic_write.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/files.hpp"

namespace zuvi::core {

namespace {

#ifdef ZUVI_TEST_HOOKS
std::atomic<int> failure_before_move{0};
#endif

// The file a write should really replace: a symlink is followed so that the
// link itself stays in place and its file gets the new content.
std::filesystem::path real_target(const std::filesystem::path& target) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved) != nullptr) return resolved;
    // A dangling link: write where it points.
    char link[PATH_MAX];
    const ssize_t n = ::readlink(target.c_str(), link, sizeof link - 1);
    if (n > 0) {
      link[n] = '\0';
      std::filesystem::path pointed(link);
      return pointed.is_absolute() ? pointed : target.parent_path() / pointed;
    }
  }
  return target;
}

}  // namespace

#ifdef ZUVI_TEST_HOOKS
void set_atomic_write_failure_before_move(int error_number) { failure_before_move = error_number; }
#endif

std::expected<void, int> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                               const AtomicWriteOptions& options) {
  if (platform::holds_nul(target.native())) return std::unexpected(EINVAL);
  if (options.create_parents && target.has_parent_path()) {
    std::error_code ignored;
    std::filesystem::create_directories(target.parent_path(), ignored);
  }
  const std::filesystem::path destination = real_target(target);
  const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";

  mode_t mode = 0666;
  bool keep_mode = false;
  struct stat existing {};
  if (::stat(destination.c_str(), &existing) == 0) {
    // A folder, FIFO, socket or device holding the name would be replaced by
    // a plain file: that is never what a write of text means.
    if (S_ISDIR(existing.st_mode)) return std::unexpected(EISDIR);
    if (!S_ISREG(existing.st_mode)) return std::unexpected(EINVAL);
    mode = existing.st_mode & 07777;
    keep_mode = true;
  }

  const std::string name = destination.filename().string();
  platform::remove_stale_temporaries(folder, name);
  auto staging = platform::StagingFile::create(folder, name, mode);
  if (!staging) return std::unexpected(staging.error());

  if (keep_mode && ::fchmod(staging->fd(), mode) != 0) return std::unexpected(errno);
  if (auto written = platform::write_all(staging->fd(), bytes.data(), bytes.size()); !written) return written;
  if (::fsync(staging->fd()) != 0) return std::unexpected(errno);
  if (auto finished = staging->finish_writing(); !finished) return finished;

#ifdef ZUVI_TEST_HOOKS
  if (const int injected = failure_before_move.load(); injected != 0) return std::unexpected(injected);
#endif

  return staging->place(destination, true);
}

}  // namespace zuvi::core
