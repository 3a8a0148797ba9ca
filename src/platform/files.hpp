#pragma once

// Linux file primitives with the guarantees the file commands rely on: new
// names are taken exclusively, listings never follow links, and only regular
// files are ever opened for their bytes (a FIFO or a device would block or
// never end). Errors are errno values; callers turn them into messages.

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/unique_fd.hpp"

namespace zuvi::platform {

// --- metadata -------------------------------------------------------------

// stat(2), following links.
std::expected<struct stat, int> status(const std::filesystem::path& path);
// lstat(2): the entry itself, links not followed.
std::expected<struct stat, int> link_status(const std::filesystem::path& path);

// Following links, as the path checks of the commands test them.
bool exists(const std::filesystem::path& path);
bool is_directory(const std::filesystem::path& path);
bool is_regular_file(const std::filesystem::path& path);
// Whether anything (a dangling link included) holds this name.
bool name_is_taken(const std::filesystem::path& path);

// realpath(3).
std::expected<std::string, int> canonical(const std::filesystem::path& path);

// --- moving and creating --------------------------------------------------

// Moves `from` to `to` only when `to` does not exist (EEXIST otherwise):
// renameat2(RENAME_NOREPLACE), falling back to link + unlink for files on
// file systems without it.
std::expected<void, int> move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// mkdir(2): fails with EEXIST when anything holds the name.
std::expected<void, int> make_directory(const std::filesystem::path& path);

// Creates the folder and its missing parents; an existing folder is success.
std::expected<void, int> make_directories(const std::filesystem::path& path);

// Creates a new file for writing; EEXIST when the name is taken.
std::expected<core::UniqueFd, int> create_file_exclusive(const std::filesystem::path& path, mode_t mode = 0666);

struct TemporaryFile {
  core::UniqueFd fd;
  std::filesystem::path path;
};
// A new ".tmp"-named file in `folder`, created exclusively (a fresh name on a clash).
std::expected<TemporaryFile, int> create_temporary_file(const std::filesystem::path& folder);

// --- reading ----------------------------------------------------------------

struct RegularFile {
  core::UniqueFd fd;
  struct stat info {};
};
struct OpenFailure {
  bool not_regular = false;  // a folder, FIFO, socket or device
  int error = 0;             // errno when not_regular is false
};
// Opens a regular file for reading without ever blocking: O_NONBLOCK, then
// fstat; anything that is not a regular file is closed unread. `dir_fd` may
// be AT_FDCWD; with `follow_links` false a link is refused (ELOOP).
std::expected<RegularFile, OpenFailure> open_regular_file(int dir_fd, const std::filesystem::path& path,
                                                          bool follow_links);

// Copies everything from `in` to `out` (copy_file_range, else read/write).
// Answers the number of bytes copied.
std::expected<std::uint64_t, int> copy_contents(int in, int out);

// Writes all bytes, retrying short writes.
std::expected<void, int> write_all(int fd, const void* data, std::size_t size);

// Gives the copy the source's permission bits and modification time.
std::expected<void, int> copy_attributes(int out, const struct stat& source);

// --- listing --------------------------------------------------------------

enum class EntryType { directory, regular, symlink, other };

struct DirectoryEntry {
  std::string name;
  EntryType type = EntryType::other;
};

// An open folder. Entry types come from readdir's d_type; fstatat (never
// following links) runs only where the file system leaves the type unknown.
class Directory {
 public:
  // Opens a folder by path (following links in the path, as a listing root).
  static std::expected<Directory, int> open(const std::filesystem::path& path);
  // Opens the sub-folder `name` of this folder; a link there is refused.
  [[nodiscard]] std::expected<Directory, int> open_child(const std::string& name) const;

  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  struct Listing {
    std::vector<DirectoryEntry> entries;
    int error = 0;  // errno when reading stopped early; the entries before it are kept
  };
  // Every entry but "." and "..", in the order the file system gives them.
  [[nodiscard]] Listing read_all();

  [[nodiscard]] int fd() const;

 private:
  explicit Directory(void* stream) : stream_(stream) {}
  void* stream_ = nullptr;  // DIR*
};

}  // namespace zuvi::platform
