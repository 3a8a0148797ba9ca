#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <utility>

#include "core/random_name.hpp"

namespace zuvi::platform {

namespace {

DIR* as_dir(void* stream) { return static_cast<DIR*>(stream); }

}  // namespace

std::expected<struct stat, int> status(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(errno);
  return info;
}

std::expected<struct stat, int> link_status(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::unexpected(errno);
  return info;
}

bool exists(const std::filesystem::path& path) { return platform::status(path).has_value(); }

bool is_directory(const std::filesystem::path& path) {
  const auto info = platform::status(path);
  return info && S_ISDIR(info->st_mode);
}

bool is_regular_file(const std::filesystem::path& path) {
  const auto info = platform::status(path);
  return info && S_ISREG(info->st_mode);
}

bool name_is_taken(const std::filesystem::path& path) { return platform::link_status(path).has_value(); }

std::expected<std::string, int> canonical(const std::filesystem::path& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::unexpected(errno);
  return std::string(resolved.get());
}

std::expected<void, int> move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return std::unexpected(error);

  // The file system cannot rename without replacing. A hard link can never
  // replace, so it takes the name for a file; a folder cannot be linked and
  // falls back to a check right before the rename.
  const auto info = platform::link_status(from);
  if (!info) return std::unexpected(info.error());
  if (!S_ISDIR(info->st_mode)) {
    if (::link(from.c_str(), to.c_str()) != 0) return std::unexpected(errno);
    if (::unlink(from.c_str()) != 0) {
      const int unlink_error = errno;
      ::unlink(to.c_str());
      return std::unexpected(unlink_error);
    }
    return {};
  }
  if (platform::name_is_taken(to)) return std::unexpected(EEXIST);
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> make_directory(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> make_directories(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return std::unexpected(error.value());
  if (!platform::is_directory(path)) return std::unexpected(ENOTDIR);
  return {};
}

std::expected<core::UniqueFd, int> create_file_exclusive(const std::filesystem::path& path, mode_t mode) {
  core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd) return std::unexpected(errno);
  return fd;
}

std::expected<TemporaryFile, int> create_temporary_file(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < 32; ++attempt) {
    std::filesystem::path candidate = folder / core::temporary_file_name();
    auto fd = create_file_exclusive(candidate, 0666);
    if (fd) return TemporaryFile{std::move(*fd), std::move(candidate)};
    if (fd.error() != EEXIST) return std::unexpected(fd.error());
  }
  return std::unexpected(EEXIST);
}

std::expected<RegularFile, OpenFailure> open_regular_file(int dir_fd, const std::filesystem::path& path,
                                                          bool follow_links) {
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (!follow_links) flags |= O_NOFOLLOW;
  RegularFile file;
  file.fd.reset(::openat(dir_fd, path.c_str(), flags));
  if (!file.fd) return std::unexpected(OpenFailure{false, errno});
  if (::fstat(file.fd.get(), &file.info) != 0) return std::unexpected(OpenFailure{false, errno});
  if (!S_ISREG(file.info.st_mode)) return std::unexpected(OpenFailure{true, 0});
  // Regular files ignore O_NONBLOCK; clear it anyway so reads behave plainly.
  const int status_flags = ::fcntl(file.fd.get(), F_GETFL);
  if (status_flags >= 0) ::fcntl(file.fd.get(), F_SETFL, status_flags & ~O_NONBLOCK);
  return file;
}

std::expected<void, int> write_all(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, bytes + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<std::uint64_t, int> copy_contents(int in, int out) {
  std::uint64_t total = 0;
  bool kernel_copy = true;
  while (kernel_copy) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (n > 0) {
      total += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n == 0) return total;
    if (errno == EINTR) continue;
    // Not every pair of file systems supports it; the plain loop does.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) {
      kernel_copy = false;
      break;
    }
    return std::unexpected(errno);
  }
  std::unique_ptr<char[]> buffer(new char[1 << 16]);
  for (;;) {
    const ssize_t n = ::read(in, buffer.get(), 1 << 16);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) return total;
    if (auto written = write_all(out, buffer.get(), static_cast<std::size_t>(n)); !written) {
      return std::unexpected(written.error());
    }
    total += static_cast<std::uint64_t>(n);
  }
}

std::expected<void, int> copy_attributes(int out, const struct stat& source) {
  if (::fchmod(out, source.st_mode & 07777) != 0) return std::unexpected(errno);
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  if (::futimens(out, times) != 0) return std::unexpected(errno);
  return {};
}

namespace {

// Wraps a freshly opened folder descriptor, closing it when that fails.
std::expected<DIR*, int> stream_of(int fd) {
  if (fd < 0) return std::unexpected(errno);
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(error);
  }
  return stream;
}

}  // namespace

std::expected<Directory, int> Directory::open(const std::filesystem::path& path) {
  auto stream = stream_of(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!stream) return std::unexpected(stream.error());
  return Directory(*stream);
}

std::expected<Directory, int> Directory::open_child(const std::string& name) const {
  auto stream = stream_of(::openat(this->fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!stream) return std::unexpected(stream.error());
  return Directory(*stream);
}

Directory::Directory(Directory&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    if (stream_ != nullptr) ::closedir(as_dir(stream_));
    stream_ = std::exchange(other.stream_, nullptr);
  }
  return *this;
}

Directory::~Directory() {
  if (stream_ != nullptr) ::closedir(as_dir(stream_));
}

int Directory::fd() const { return ::dirfd(as_dir(stream_)); }

Directory::Listing Directory::read_all() {
  Listing listing;
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(as_dir(stream_));
    if (entry == nullptr) {
      listing.error = errno;
      return listing;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(fd(), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : S_ISREG(info.st_mode) ? DT_REG : DT_FIFO;
    }
    EntryType kind = EntryType::other;
    if (type == DT_DIR) kind = EntryType::directory;
    else if (type == DT_REG) kind = EntryType::regular;
    else if (type == DT_LNK) kind = EntryType::symlink;
    listing.entries.push_back(DirectoryEntry{name, kind});
  }
}

}  // namespace zuvi::platform
