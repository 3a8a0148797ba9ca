#include "core/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "core/random_name.hpp"
#include "core/unique_fd.hpp"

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
  if (options.create_parents && target.has_parent_path()) {
    std::error_code ignored;
    std::filesystem::create_directories(target.parent_path(), ignored);
  }
  const std::filesystem::path destination = real_target(target);
  const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";

  mode_t mode = 0666;
  bool keep_mode = false;
  struct stat existing {};
  if (::stat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    mode = existing.st_mode & 07777;
    keep_mode = true;
  }

  std::filesystem::path temporary;
  UniqueFd fd;
  for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
    temporary = folder / (destination.filename().string() + temporary_file_name());
    fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd && errno != EEXIST) return std::unexpected(errno);
  }
  if (!fd) return std::unexpected(EEXIST);

  auto fail = [&](int error_number) -> std::expected<void, int> {
    fd.reset();
    ::unlink(temporary.c_str());
    return std::unexpected(error_number);
  };

  if (keep_mode && ::fchmod(fd.get(), mode) != 0) return fail(errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (::close(fd.release()) != 0) return fail(errno);

#ifdef ZUVI_TEST_HOOKS
  if (const int injected = failure_before_move.load(); injected != 0) return fail(injected);
#endif

  if (::rename(temporary.c_str(), destination.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace zuvi::core
