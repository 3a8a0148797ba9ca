#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "platform/random.hpp"
#include "core/stop_gate.hpp"
#include "core/utf8.hpp"

namespace zuvi::platform {

namespace {

DIR* as_dir(void* stream) { return static_cast<DIR*>(stream); }

bool names_nothing(const std::filesystem::path& path) { return holds_nul(path.native()); }

}  // namespace

bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

std::expected<struct stat, int> status(const std::filesystem::path& path) {
  if (names_nothing(path)) return std::unexpected(EINVAL);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(errno);
  return info;
}

std::expected<struct stat, int> link_status(const std::filesystem::path& path) {
  if (names_nothing(path)) return std::unexpected(EINVAL);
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
  if (names_nothing(path)) return std::unexpected(EINVAL);
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::unexpected(errno);
  return std::string(resolved.get());
}

std::expected<void, int> move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (names_nothing(from) || names_nothing(to)) return std::unexpected(EINVAL);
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

std::expected<void, int> move_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (names_nothing(from) || names_nothing(to)) return std::unexpected(EINVAL);
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (names_nothing(to)) return std::unexpected(EINVAL);
  auto source = open_regular_file(AT_FDCWD, from, true);
  if (!source) return std::unexpected(source.error().not_regular ? EINVAL : source.error().error);
  UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!out) return std::unexpected(errno);
  if (auto copied = copy_contents(source->fd.get(), out.get()); !copied) return std::unexpected(copied.error());
  if (::fchmod(out.get(), source->info.st_mode & 07777) != 0) return std::unexpected(errno);
  if (::fsync(out.get()) != 0) return std::unexpected(errno);
  if (::close(out.release()) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> remove_empty_directory(const std::filesystem::path& path) {
  if (names_nothing(path)) return std::unexpected(EINVAL);
  if (::rmdir(path.c_str()) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> remove_file(const std::filesystem::path& path) {
  if (names_nothing(path)) return std::unexpected(EINVAL);
  if (::unlink(path.c_str()) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> make_directory(const std::filesystem::path& path) {
  if (names_nothing(path)) return std::unexpected(EINVAL);
  if (::mkdir(path.c_str(), 0777) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> make_directories(const std::filesystem::path& path) {
  if (names_nothing(path)) return std::unexpected(EINVAL);
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return std::unexpected(error.value());
  if (!platform::is_directory(path)) return std::unexpected(ENOTDIR);
  return {};
}

std::expected<platform::UniqueFd, int> create_file_exclusive(const std::filesystem::path& path, mode_t mode) {
  if (names_nothing(path)) return std::unexpected(EINVAL);
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd) return std::unexpected(errno);
  return fd;
}

std::expected<std::filesystem::path, int> make_private_folder(const std::filesystem::path& parent,
                                                              std::string_view prefix) {
  if (names_nothing(parent) || holds_nul(prefix)) return std::unexpected(EINVAL);
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(errno);
  return std::filesystem::path(pattern);
}

std::expected<void, int> create_file_with(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  auto fd = create_file_exclusive(path, mode);
  if (!fd) return std::unexpected(fd.error());
  auto written = [&]() -> std::expected<void, int> {
    if (auto set = set_permissions(fd->get(), mode); !set) return set;
    if (auto all = write_all(fd->get(), bytes.data(), bytes.size()); !all) return all;
    return sync_and_close(std::move(*fd));
  }();
  if (!written) (void)::unlink(path.c_str());
  return written;
}

std::expected<RegularFile, OpenFailure> open_regular_file(int dir_fd, const std::filesystem::path& path,
                                                          bool follow_links) {
  if (names_nothing(path)) return std::unexpected(OpenFailure{false, EINVAL});
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (!follow_links) flags |= O_NOFOLLOW;
  RegularFile file;
  file.fd.reset(::openat(dir_fd, path.c_str(), flags));
  // Opened for reading, only a socket or a device node with no device
  // behind it answers ENXIO: neither is a file, whatever kept it from opening.
  if (!file.fd) return std::unexpected(errno == ENXIO ? OpenFailure{true, 0} : OpenFailure{false, errno});
  if (::fstat(file.fd.get(), &file.info) != 0) return std::unexpected(OpenFailure{false, errno});
  if (!S_ISREG(file.info.st_mode)) return std::unexpected(OpenFailure{true, 0});
  // Regular files ignore O_NONBLOCK; clear it anyway so reads behave plainly.
  const int status_flags = ::fcntl(file.fd.get(), F_GETFL);
  if (status_flags >= 0) ::fcntl(file.fd.get(), F_SETFL, status_flags & ~O_NONBLOCK);
  return file;
}

std::expected<RegularFile, OpenFailure> hold_regular_file(const std::filesystem::path& path) {
  if (names_nothing(path)) return std::unexpected(OpenFailure{false, EINVAL});
  RegularFile file;
  file.fd.reset(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!file.fd) return std::unexpected(OpenFailure{false, errno});
  if (::fstat(file.fd.get(), &file.info) != 0) return std::unexpected(OpenFailure{false, errno});
  if (!S_ISREG(file.info.st_mode)) return std::unexpected(OpenFailure{true, 0});
  return file;
}

namespace {

// Hands an open file's content to `take` in pieces, refusing (EFBIG) a file
// that is or grows larger than `max_bytes` before the piece that would pass
// it.
std::expected<void, int> read_open_in_pieces(const RegularFile& file, std::size_t piece_size, std::uint64_t max_bytes,
                                             const std::function<void(std::string_view)>& take) {
  if (static_cast<std::uint64_t>(file.info.st_size) > max_bytes) return std::unexpected(EFBIG);
  std::string buffer(piece_size, '\0');
  std::uint64_t total = 0;
  for (;;) {
    const auto n = read_some(file.fd.get(), buffer.data(), buffer.size());
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return {};
    total += *n;
    if (total > max_bytes) return std::unexpected(EFBIG);
    take(std::string_view(buffer.data(), *n));
  }
}

// The regular file at `path` (links followed) opened for reading; a folder
// there is EISDIR.
std::expected<RegularFile, OpenFailure> open_for_reading(const std::filesystem::path& path) {
  auto file = open_regular_file(AT_FDCWD, path, true);
  if (!file && file.error().not_regular && platform::is_directory(path)) {
    return std::unexpected(OpenFailure{false, EISDIR});
  }
  return file;
}

constexpr std::size_t whole_read_piece = 64 * 1024;

}  // namespace

std::expected<void, OpenFailure> read_file_in_pieces(const std::filesystem::path& path, std::size_t piece_size,
                                                     const std::function<void(std::string_view)>& take) {
  auto file = open_for_reading(path);
  if (!file) return std::unexpected(file.error());
  if (auto read = read_open_in_pieces(*file, piece_size, UINT64_MAX, take); !read) {
    return std::unexpected(OpenFailure{false, read.error()});
  }
  return {};
}

std::expected<std::string, OpenFailure> read_regular_file(const std::filesystem::path& path) {
  return read_regular_file_up_to(path, UINT64_MAX);
}

std::expected<std::string, OpenFailure> read_regular_file_up_to(const std::filesystem::path& path,
                                                                std::uint64_t max_bytes) {
  auto file = open_for_reading(path);
  if (!file) return std::unexpected(file.error());
  auto text = read_open_file_up_to(*file, max_bytes);
  if (!text) return std::unexpected(OpenFailure{false, text.error()});
  return std::move(*text);
}

std::expected<std::string, int> read_open_file_up_to(const RegularFile& file, std::uint64_t max_bytes) {
  std::string text;
  auto read =
      read_open_in_pieces(file, whole_read_piece, max_bytes, [&](std::string_view piece) { text.append(piece); });
  if (!read) return std::unexpected(read.error());
  return text;
}

namespace {

// Opens the file at `path` for writing (creating it 0644 with O_CREAT in
// `flags`) only when it is a regular file reached without a link: a link is
// refused (ELOOP) so the bytes never land elsewhere, and a FIFO or device
// (EINVAL) would block the open or every write, or swallow them.
std::expected<UniqueFd, int> open_regular_for_writing(const std::filesystem::path& path, int flags) {
  if (names_nothing(path)) return std::unexpected(EINVAL);
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644));
  if (!fd) return std::unexpected(errno == ENXIO ? EINVAL : errno);  // ENXIO: a FIFO without a reader
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(errno);
  if (!S_ISREG(info.st_mode)) return std::unexpected(EINVAL);
  const int status_flags = ::fcntl(fd.get(), F_GETFL);
  if (status_flags >= 0) ::fcntl(fd.get(), F_SETFL, status_flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

std::expected<UniqueFd, int> open_for_append(const std::filesystem::path& path) {
  return open_regular_for_writing(path, O_WRONLY | O_CREAT | O_APPEND);
}

std::expected<UniqueFd, int> open_truncated(const std::filesystem::path& path) {
  // Emptied only once it is known to be a regular file.
  auto fd = open_regular_for_writing(path, O_WRONLY | O_CREAT);
  if (fd && ::ftruncate(fd->get(), 0) != 0) return std::unexpected(errno);
  return fd;
}

std::expected<void, int> set_permissions(int fd, mode_t mode) {
  if (::fchmod(fd, mode) != 0) return std::unexpected(errno);
  return {};
}

std::expected<UniqueFd, int> lock_file_exclusive(const std::filesystem::path& path) {
  if (names_nothing(path)) return std::unexpected(EINVAL);
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  const std::string name = path.filename().native();
  UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd) return std::unexpected(errno);
  // Looking at the name, replacing what is wrong there and opening the file
  // happen under the folder's own lock (held for these few calls only): a
  // process that replaced a stray entry never removes the file another one
  // has just made and locked in its place.
  while (::flock(folder_fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(errno);
  }
  struct stat info {};
  if (::fstatat(folder_fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(info.st_mode)) return std::unexpected(EISDIR);
    if (!S_ISREG(info.st_mode) && ::unlinkat(folder_fd.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
      return std::unexpected(errno);
    }
  } else if (errno != ENOENT) {
    return std::unexpected(errno);
  }
  UniqueFd fd(::openat(folder_fd.get(), name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                       0644));
  if (!fd) return std::unexpected(errno == ENXIO ? EINVAL : errno);
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(errno);
  if (!S_ISREG(info.st_mode)) return std::unexpected(EINVAL);
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return std::unexpected(errno);
  return fd;
}

void start_write_back(int fd, std::uint64_t offset, std::uint64_t length) {
  (void)::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
}

void sync_data_ahead(int fd) { (void)::fdatasync(fd); }

std::expected<void, int> sync_and_close(UniqueFd fd) {
  if (::fsync(fd.get()) != 0) return std::unexpected(errno);
  if (::close(fd.release()) != 0) return std::unexpected(errno);
  return {};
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

std::expected<std::size_t, int> read_some(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(errno);
  }
}

std::expected<void, int> touch_file(const std::filesystem::path& path) {
  if (names_nothing(path)) return std::unexpected(EINVAL);
  if (::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(errno);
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
    const auto n = read_some(in, buffer.get(), 1 << 16);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return total;
    if (auto written = write_all(out, buffer.get(), *n); !written) return std::unexpected(written.error());
    total += *n;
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
  if (names_nothing(path)) return std::unexpected(EINVAL);
  auto stream = stream_of(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!stream) return std::unexpected(stream.error());
  return Directory(*stream);
}

std::expected<Directory, int> Directory::open_unlinked(const std::filesystem::path& path) {
  if (names_nothing(path)) return std::unexpected(EINVAL);
  auto stream = stream_of(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!stream) return std::unexpected(stream.error());
  return Directory(*stream);
}

std::expected<Directory, int> Directory::open_child(const std::string& name) const {
  if (holds_nul(name)) return std::unexpected(EINVAL);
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

namespace {

// The next entry other than "." and "..": null at the end, with errno set
// when reading failed.
const struct dirent* next_entry(DIR* stream) {
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(stream);
    if (entry == nullptr) return nullptr;
    const char* name = entry->d_name;
    if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))) return entry;
  }
}

}  // namespace

Directory::Listing Directory::read_all() {
  Listing listing;
  for (;;) {
    const struct dirent* entry = next_entry(as_dir(stream_));
    if (entry == nullptr) {
      listing.error = errno;
      return listing;
    }
    const char* name = entry->d_name;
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

std::expected<std::optional<std::string>, int> Directory::first_name_where(
    const std::function<bool(std::string_view)>& matches) {
  for (;;) {
    const struct dirent* entry = next_entry(as_dir(stream_));
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(errno);
      return std::nullopt;
    }
    if (matches(entry->d_name)) return std::string(entry->d_name);
  }
}

std::expected<struct stat, int> Directory::entry_status(const std::string& name) const {
  if (holds_nul(name)) return std::unexpected(EINVAL);
  struct stat info {};
  if (::fstatat(fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(errno);
  return info;
}

std::expected<void, int> Directory::remove_entry(const std::string& name) const {
  if (holds_nul(name)) return std::unexpected(EINVAL);
  if (::unlinkat(fd(), name.c_str(), 0) != 0) return std::unexpected(errno);
  return {};
}

// --- staged writes --------------------------------------------------------

namespace {

constexpr std::string_view staging_mark = ".zuvitmp";
constexpr std::size_t staging_random_length = 8;

#ifdef ZUVI_TEST_HOOKS
std::atomic<bool> unnamed_staging_enabled{true};
std::atomic<void (*)(StagingStep, const std::filesystem::path&)> staging_observer{nullptr};

void observe(StagingStep step, const std::filesystem::path& folder) {
  if (auto* observer = staging_observer.load()) observer(step, folder);
}
#else
constexpr bool unnamed_staging_enabled = true;
void observe(StagingStep, const std::filesystem::path&) {}
#endif

// ".<target>.zuvitmp": the target cut (never inside a character) so that the
// whole temporary name still fits the 255 bytes of a Linux name.
std::string staging_prefix(std::string_view target_name) {
  constexpr std::size_t room = 255 - 1 - staging_mark.size() - staging_random_length;
  std::string prefix(".");
  prefix.append(core::cut_text(target_name, room, room));
  prefix.append(staging_mark);
  return prefix;
}

bool is_random_part(std::string_view text) {
  if (text.size() != staging_random_length) return false;
  for (const char c : text) {
    const bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alphanumeric) return false;
  }
  return true;
}

bool is_staging_name(std::string_view name, std::string_view prefix) {
  return name.starts_with(prefix) && is_random_part(name.substr(prefix.size()));
}

// The staging form whatever the target: ".<target>.zuvitmp<8 random>".
bool is_staging_name_of_any_target(std::string_view name) {
  if (name.size() < 1 + staging_mark.size() + staging_random_length || !name.starts_with('.')) return false;
  const std::string_view head = name.substr(0, name.size() - staging_random_length);
  return head.ends_with(staging_mark) && is_random_part(name.substr(head.size()));
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives an open file (possibly without any name) the name `to`; EEXIST when
// the name is taken.
std::expected<void, int> link_descriptor(int fd, const std::filesystem::path& to) {
  if (::linkat(AT_FDCWD, descriptor_path(fd).c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
  const int error = errno;
  // Without /proc, the descriptor itself (this needs CAP_DAC_READ_SEARCH).
  if (error == ENOENT && ::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return {};
  return std::unexpected(error);
}

// Whether `fd`'s file still holds the name `name` in `dir_fd`.
bool still_named(int dir_fd, const char* name, int fd) {
  struct stat named {};
  struct stat opened {};
  return ::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
         same_file(named, opened);
}

// Gives the open file a temporary name of the staging kind (`prefix` and
// random letters) in `folder`: the one that name took, a fresh name on a
// clash.
std::expected<std::filesystem::path, int> link_under_temporary_name(int fd, const std::filesystem::path& folder,
                                                                   const std::string& prefix) {
  for (int attempt = 0; attempt < 32; ++attempt) {
    std::filesystem::path candidate = folder / (prefix + platform::random_alphanumeric(staging_random_length));
    auto linked = link_descriptor(fd, candidate);
    if (linked) return candidate;
    if (linked.error() != EEXIST) return std::unexpected(linked.error());
  }
  return std::unexpected(EEXIST);
}

}  // namespace

std::expected<UniqueFd, int> reopen_descriptor(int fd) {
  UniqueFd again(::open(descriptor_path(fd).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!again) return std::unexpected(errno);
  return again;
}

std::expected<StagingFile, int> StagingFile::create(const std::filesystem::path& folder, std::string_view target_name,
                                                    mode_t mode, bool exact_mode) {
  if (names_nothing(folder) || holds_nul(target_name)) return std::unexpected(EINVAL);
  remove_stale_temporaries(folder, target_name);
  return make(folder, target_name, mode, exact_mode);
}

std::expected<StagingFile, int> StagingFile::create(const std::filesystem::path& folder, std::string_view target_name,
                                                    StagingSweeps& sweeps) {
  if (names_nothing(folder) || holds_nul(target_name)) return std::unexpected(EINVAL);
  sweeps.sweep(folder);
  return make(folder, target_name, 0666, false);
}

std::expected<StagingFile, int> StagingFile::make(const std::filesystem::path& folder, std::string_view target_name,
                                                  mode_t mode, bool exact_mode) {
  StagingFile file;
  file.folder_ = folder;
  file.prefix_ = staging_prefix(target_name);

  if (unnamed_staging_enabled) {
    file.fd_.reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (!file.fd_) {
      const int error = errno;
      // Only a file system without unnamed files falls back to named ones.
      if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) return std::unexpected(error);
    } else if (::flock(file.fd_.get(), LOCK_EX | LOCK_NB) != 0) {
      return std::unexpected(errno);
    }
  }
  for (int attempt = 0; !file.fd_ && attempt < 32; ++attempt) {
    std::filesystem::path candidate = folder / (file.prefix_ + platform::random_alphanumeric(staging_random_length));
    platform::UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd) {
      if (errno == EEXIST) continue;
      return std::unexpected(errno);
    }
    // Between creating the name and locking it, a clean-up by another writer
    // may have taken the file for an orphan: then it is left to that
    // clean-up and another name is taken.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !still_named(AT_FDCWD, candidate.c_str(), fd.get())) continue;
    file.fd_ = std::move(fd);
    file.name_ = std::move(candidate);
  }
  if (!file.fd_) return std::unexpected(EEXIST);
  file.lock_.reset(::fcntl(file.fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (!file.lock_) return std::unexpected(errno);
  if (exact_mode && ::fchmod(file.fd_.get(), mode & 07777) != 0) return std::unexpected(errno);
  observe(StagingStep::created, folder);
  if (!file.name_.empty()) observe(StagingStep::named, folder);
  return file;
}

StagingFile::StagingFile(StagingFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      lock_(std::move(other.lock_)),
      folder_(std::move(other.folder_)),
      prefix_(std::move(other.prefix_)),
      name_(std::move(other.name_)),
      placed_(std::exchange(other.placed_, true)) {}

StagingFile::~StagingFile() {
  fd_.reset();
  if (!placed_ && !name_.empty()) ::unlink(name_.c_str());
}

std::expected<void, int> StagingFile::finish_writing() {
  if (!fd_) return {};
  // Without the sync, a crash soon after the rename can leave the name on an
  // empty file: the rename may reach the disk before the bytes do.
  if (::fsync(fd_.get()) != 0) return std::unexpected(errno);
  if (::close(fd_.release()) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> StagingFile::take_temporary_name() {
  auto named = link_under_temporary_name(lock_.get(), folder_, prefix_);
  if (!named) return std::unexpected(named.error());
  name_ = std::move(*named);
  observe(StagingStep::named, folder_);
  return {};
}

std::expected<void, int> StagingFile::place(const std::filesystem::path& destination, bool replace) {
  if (names_nothing(destination)) return std::unexpected(EINVAL);
  if (auto finished = finish_writing(); !finished) return finished;
  if (name_.empty()) {
    if (!replace) {
      // A link never replaces: the unnamed file takes the name only while it is free.
      auto linked = link_descriptor(lock_.get(), destination);
      if (linked) placed_ = true;
      return linked;
    }
    // rename(2) is the one way to replace atomically, and it needs a name to move.
    if (auto named = take_temporary_name(); !named) return named;
  }
  auto moved = replace ? move_replacing(name_, destination) : move_no_replace(name_, destination);
  if (moved) placed_ = true;
  return moved;
}

std::expected<bool, int> place_unless_file_there(StagingFile& staged, const std::filesystem::path& destination) {
  auto placed = staged.place(destination, false);
  if (placed) return true;
  if (placed.error() != EEXIST) return std::unexpected(placed.error());
  const auto existing = platform::link_status(destination);
  if (existing && S_ISREG(existing->st_mode)) return false;
  if (existing && S_ISDIR(existing->st_mode)) return std::unexpected(EISDIR);
  placed = staged.place(destination, true);
  if (!placed) return std::unexpected(placed.error());
  return true;
}

std::expected<void, int> link_replacing(int fd, const std::filesystem::path& destination) {
  if (names_nothing(destination)) return std::unexpected(EINVAL);
  const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
  const std::string target_name = destination.filename().native();
  struct stat file {};
  if (::fstat(fd, &file) != 0) return std::unexpected(errno);
  const auto folder_info = platform::status(folder);
  if (!folder_info) return std::unexpected(folder_info.error());
  // The sticky bit lets only the file's or the folder's owner move or remove
  // a name of the file there: a temporary name made for anyone else's would
  // stay for good.
  const uid_t caller = ::geteuid();
  if ((folder_info->st_mode & S_ISVTX) != 0 && file.st_uid != caller && folder_info->st_uid != caller) {
    return std::unexpected(EPERM);
  }
  remove_stale_temporaries(folder, target_name);
  // Held while the temporary name lives, so that a clean-up by another
  // process takes it for a write in progress, not for an orphan. A file this
  // process may not open for reading gets its name without the lock: a
  // clean-up with the same rights cannot open it either, and leaves what it
  // cannot open alone.
  auto lock = reopen_descriptor(fd);
  if (lock) {
    if (::flock(lock->get(), LOCK_EX | LOCK_NB) != 0) return std::unexpected(errno);
  } else if (lock.error() != EACCES && lock.error() != EPERM) {
    return std::unexpected(lock.error());
  }

  const auto temporary = link_under_temporary_name(fd, folder, staging_prefix(target_name));
  if (!temporary) return std::unexpected(temporary.error());
  auto moved = move_replacing(*temporary, destination);
  // rename(2) does nothing when both names already lead to the same file:
  // the temporary name is then still there, as after a failed move.
  if (still_named(AT_FDCWD, temporary->c_str(), fd)) ::unlink(temporary->c_str());
  return moved;
}

FillFn bytes_of(std::span<const std::uint8_t> bytes) {
  return [bytes](int fd) -> std::expected<std::uint64_t, int> {
    if (auto written = write_all(fd, bytes.data(), bytes.size()); !written) return std::unexpected(written.error());
    return static_cast<std::uint64_t>(bytes.size());
  };
}

FillFn contents_of(core::ByteSource& body) {
  return [&body](int fd) -> std::expected<std::uint64_t, int> {
    constexpr std::size_t piece = 256 * 1024;
    const auto buffer = std::make_unique<char[]>(piece);
    std::uint64_t total = 0;
    for (;;) {
      auto read = body.read(buffer.get(), piece);
      if (!read) return std::unexpected(read.error());
      if (*read == 0) return total;
      if (auto written = write_all(fd, buffer.get(), *read); !written) return std::unexpected(written.error());
      total += *read;
    }
  };
}

FillFn copy_of(const RegularFile& source) {
  return [&source](int fd) -> std::expected<std::uint64_t, int> {
    auto size = copy_contents(source.fd.get(), fd);
    if (!size) return size;
    if (auto attributes = copy_attributes(fd, source.info); !attributes) return std::unexpected(attributes.error());
    return size;
  };
}

namespace {

#ifdef ZUVI_TEST_HOOKS
std::atomic<int> replace_failure_before_move{0};
#endif

// The file a write should really replace. Followed, a symlink stays in place
// and its file gets the new content; otherwise the link is what is replaced.
std::expected<std::filesystem::path, int> write_destination(const std::filesystem::path& target,
                                                            FinalLink final_link) {
  if (final_link == FinalLink::replace) return target;
  const auto info = platform::link_status(target);
  if (!info || !S_ISLNK(info->st_mode)) return target;
  if (final_link == FinalLink::write_through) {
    // realpath answers ENOENT for a link that leads nowhere and ELOOP for a loop.
    auto resolved = platform::canonical(target);
    if (!resolved) return std::unexpected(resolved.error());
    const auto file = platform::link_status(*resolved);
    if (!file) return std::unexpected(file.error());
    if (S_ISDIR(file->st_mode)) return std::unexpected(EISDIR);
    if (!S_ISREG(file->st_mode)) return std::unexpected(EINVAL);
    return std::filesystem::path(*resolved);
  }
  if (auto resolved = platform::canonical(target)) return *resolved;
  // A dangling link: write where it points.
  std::error_code error;
  const std::filesystem::path pointed = std::filesystem::read_symlink(target, error);
  if (error || pointed.empty()) return target;
  return pointed.is_absolute() ? pointed : target.parent_path() / pointed;
}

}  // namespace

std::expected<void, int> replace_file(const std::filesystem::path& target, std::string_view bytes, FinalLink final_link,
                                      mode_t required_bits) {
  return replace_file_with(target,
                           bytes_of(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())),
                           final_link, required_bits);
}

std::expected<void, int> replace_file_with(const std::filesystem::path& target, const FillFn& fill,
                                           FinalLink final_link, mode_t required_bits, core::StopGate* gate) {
  if (names_nothing(target)) return std::unexpected(EINVAL);
  const auto resolved = write_destination(target, final_link);
  if (!resolved) return std::unexpected(resolved.error());
  const std::filesystem::path& destination = *resolved;
  const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";

  mode_t mode = 0666;
  bool keep_mode = false;
  // Looked at without following: a link that is to be replaced says nothing
  // about the file that replaces it (a link to a folder is no folder here).
  if (const auto existing = platform::link_status(destination); existing && !S_ISLNK(existing->st_mode)) {
    // A folder, FIFO, socket or device holding the name would be replaced by
    // a plain file: that is never what a write of content means.
    if (S_ISDIR(existing->st_mode)) return std::unexpected(EISDIR);
    if (!S_ISREG(existing->st_mode)) return std::unexpected(EINVAL);
    mode = existing->st_mode & 07777;
    keep_mode = true;
  }

  if (keep_mode) mode |= required_bits;
  auto staging = StagingFile::create(folder, destination.filename().native(), mode, keep_mode);
  if (!staging) return std::unexpected(staging.error());
  if (auto written = fill(staging->fd()); !written) return std::unexpected(written.error());
  if (auto finished = staging->finish_writing(); !finished) return finished;
#ifdef ZUVI_TEST_HOOKS
  if (const int injected = replace_failure_before_move.load(); injected != 0) return std::unexpected(injected);
#endif
  if (gate == nullptr) return staging->place(destination, true);
  auto placed = gate->run([&] { return staging->place(destination, true); });
  if (!placed) return std::unexpected(ECANCELED);
  return *placed;
}

namespace {

#ifdef ZUVI_TEST_HOOKS
std::atomic<std::uint64_t> temporary_sweeps{0};
#endif

// Removes the regular files of `folder` whose names `is_temporary` takes for
// staging names and whose lock nobody holds.
template <class Matches>
void remove_orphans(const std::filesystem::path& folder, const Matches& is_temporary) {
  auto directory = Directory::open(folder);
  if (!directory) return;
#ifdef ZUVI_TEST_HOOKS
  temporary_sweeps.fetch_add(1, std::memory_order_relaxed);
#endif
  for (const DirectoryEntry& entry : directory->read_all().entries) {
    if (entry.type != EntryType::regular || !is_temporary(entry.name)) continue;
    platform::UniqueFd fd(
        ::openat(directory->fd(), entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) continue;
    struct stat info {};
    // A live writer holds its lock; a file that lost its name meanwhile was placed.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (!still_named(directory->fd(), entry.name.c_str(), fd.get())) continue;
    ::unlinkat(directory->fd(), entry.name.c_str(), 0);
  }
}

}  // namespace

void remove_stale_temporaries(const std::filesystem::path& folder, std::string_view target_name) {
  if (names_nothing(folder) || holds_nul(target_name)) return;
  const std::string prefix = staging_prefix(target_name);
  remove_orphans(folder, [&](std::string_view name) { return is_staging_name(name, prefix); });
}

void StagingSweeps::sweep(const std::filesystem::path& folder) {
  // A folder that names nothing is refused by the listing itself.
  if (!swept_.insert(folder).second) return;
  remove_orphans(folder, is_staging_name_of_any_target);
}

#ifdef ZUVI_TEST_HOOKS
void set_unnamed_staging_enabled(bool enabled) { unnamed_staging_enabled = enabled; }
void set_staging_observer(void (*observer)(StagingStep step, const std::filesystem::path& folder)) {
  staging_observer = observer;
}
void set_replace_failure_before_move(int error_number) { replace_failure_before_move = error_number; }
std::uint64_t temporary_sweeps_run() { return temporary_sweeps.load(); }
#endif

}  // namespace zuvi::platform
