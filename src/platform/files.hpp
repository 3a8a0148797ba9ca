#pragma once

// Linux file primitives with the guarantees the file commands rely on: new
// names are taken exclusively, listings never follow links, and only regular
// files are ever opened for their bytes (a FIFO or a device would block or
// never end). Errors are errno values; callers turn them into messages.
//
// A path holding a NUL byte names nothing: the system would see it cut at the
// NUL, and act on another file than the one named. Every function here
// refuses such a path with EINVAL before any system call.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_source.hpp"
#include "platform/unique_fd.hpp"

namespace zuvi::core {
class StopGate;
}  // namespace zuvi::core

namespace zuvi::platform {

// Whether the text holds a NUL byte, and so names no file.
bool holds_nul(std::string_view path);

// The folder descriptor that makes a relative path start from the current
// working folder, where a function takes a folder descriptor.
inline constexpr int current_folder = AT_FDCWD;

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

// Copies a regular file's content and permission bits to `to`, created or
// truncated (a link at `to` is refused, ELOOP); a failure leaves `to` as far
// as it got.
std::expected<void, int> copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to);

// rename(2): moves `from` to `to`, replacing a file there.
std::expected<void, int> move_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// unlink(2): removes a file or a link (never the link's target).
std::expected<void, int> remove_file(const std::filesystem::path& path);

// rmdir(2): removes a folder only when it is empty (ENOTEMPTY otherwise).
std::expected<void, int> remove_empty_directory(const std::filesystem::path& path);

// mkdir(2): fails with EEXIST when anything holds the name.
std::expected<void, int> make_directory(const std::filesystem::path& path);

// Creates the folder and its missing parents; an existing folder is success.
std::expected<void, int> make_directories(const std::filesystem::path& path);

// Creates a new file for writing; EEXIST when the name is taken.
std::expected<platform::UniqueFd, int> create_file_exclusive(const std::filesystem::path& path, mode_t mode = 0666);

// Creates a new folder with a random name "<prefix>XXXXXX" in `parent`,
// readable by its owner alone (0700), and answers its path (mkdtemp).
std::expected<std::filesystem::path, int> make_private_folder(const std::filesystem::path& parent,
                                                              std::string_view prefix);

// Creates a new file holding `bytes` with exactly the permission bits
// `mode` (whatever the umask), synced to the disk and closed before it
// answers. EEXIST when the name is taken; a failed write removes the file.
std::expected<void, int> create_file_with(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// --- staged writes --------------------------------------------------------
//
// The one way a file gets content under a real name. Its bytes go to a new
// file in the folder of that name, which is synced and closed, and only then
// takes the name: over what is there (`replace`), or only while the name is
// free. A write that fails or is dropped removes its temporary file, and a
// reader of the name never sees part of a file.

// A new file that is written completely before it takes its real name, in the
// folder of that name. Where the file system can, it has no name at all until
// it is placed (O_TMPFILE), so a process killed part-way leaves nothing
// behind. Elsewhere, and for the instant between naming it and replacing a
// file with it, it has a hidden name made from its target's name
// (".<target>.zuvitmp<8 random>"), and its writer holds a lock on it for as
// long as it lives, so a later write of the same target can tell an orphan
// from a write in progress: creating one removes the orphans of its target
// (see remove_stale_temporaries), or within a run of many writes those of
// every target in its folder, once (see StagingSweeps).
class StagingSweeps;
class StagingFile {
 public:
  // `target_name` is the final name the file is meant for. The new file gets
  // the permission bits `mode` less the umask, or exactly `mode` with
  // `exact_mode` (to keep the bits of a file it replaces).
  static std::expected<StagingFile, int> create(const std::filesystem::path& folder, std::string_view target_name,
                                                mode_t mode = 0666, bool exact_mode = false);
  // The same for one write of a run (permission bits 0666 less the umask):
  // the folder's orphans go as `sweeps` says, not through a listing of the
  // folder for this write alone.
  static std::expected<StagingFile, int> create(const std::filesystem::path& folder, std::string_view target_name,
                                                StagingSweeps& sweeps);

  StagingFile(StagingFile&& other) noexcept;
  StagingFile& operator=(StagingFile&&) = delete;
  StagingFile(const StagingFile&) = delete;
  StagingFile& operator=(const StagingFile&) = delete;
  // Removes the temporary name unless the file was placed.
  ~StagingFile();

  // The descriptor to write through; valid until finish_writing.
  [[nodiscard]] int fd() const { return fd_.get(); }
  // Syncs the written bytes to the disk and closes the descriptor (close(2)
  // can report a deferred write error: NFS, quotas). The lock stays held
  // until the file is placed or dropped. `place` calls it when needed.
  std::expected<void, int> finish_writing();
  // Gives the complete file the name `destination` in its folder: over what
  // is there (`replace`), or only while the name is free (EEXIST otherwise).
  std::expected<void, int> place(const std::filesystem::path& destination, bool replace);

 private:
  StagingFile() = default;
  static std::expected<StagingFile, int> make(const std::filesystem::path& folder, std::string_view target_name,
                                              mode_t mode, bool exact_mode);
  std::expected<void, int> take_temporary_name();

  platform::UniqueFd fd_;
  platform::UniqueFd lock_;  // the same open file, kept to hold the lock
  std::filesystem::path folder_;
  std::string prefix_;          // ".<target>.zuvitmp"
  std::filesystem::path name_;  // the temporary name; empty while there is none
  bool placed_ = false;
};

// Gives a complete staged file the name `destination` unless a regular file
// already holds it, which then stays (false: the staged copy was not placed).
// Anything else under the name, a link above all, is replaced and never
// followed; a folder there is refused (EISDIR).
std::expected<bool, int> place_unless_file_there(StagingFile& staged, const std::filesystem::path& destination);

struct RegularFile;

// Writes a staged file's content to its descriptor; answers the bytes written.
using FillFn = std::function<std::expected<std::uint64_t, int>(int fd)>;
// The given bytes (which must outlive the fill).
FillFn bytes_of(std::span<const std::uint8_t> bytes);
// A copy of an open regular file: its content, permission bits and
// modification time (the file must stay open until the fill has run).
FillFn copy_of(const RegularFile& source);
// A body written as it arrives (it must outlive the fill); a body that breaks
// off fails the fill with its errno value.
FillFn contents_of(core::ByteSource& body);

// What a staged write does with a link that holds the target's name.
enum class FinalLink {
  // The link itself is replaced by the new file; whatever it points at (a
  // file or folder elsewhere, or nothing) is never touched. Every write into
  // a folder of the application's (a workflow, the caches, the data folders),
  // where a link can only have been planted.
  replace,
  // The link is followed to its file (a dangling link to where it points),
  // which gets the new content while the link stays in place: for a file the
  // user owns and may have linked on purpose (the settings file).
  follow,
  // The link is resolved through every link to the file it finally names,
  // which gets the new content (staged beside it, so it is whole or as it
  // was) while the link stays in place: for a path the user chose, which may
  // be kept as a link to a synced folder. That file must exist and be a
  // regular file: a dangling link (ENOENT), a loop (ELOOP), a link to a
  // folder (EISDIR) or to a FIFO, socket or device (EINVAL) is refused
  // before anything is written or opened.
  write_through,
};

// Replaces (or creates) `target` with `bytes` through a StagingFile, so that
// readers see either the old or the new content, never a mix. A link at the
// target is replaced or followed as `final_link` says; an existing regular
// file's permission bits are kept, with `required_bits` added (S_IRUSR |
// S_IWUSR for a file the application must read and write again, whatever
// mode the one it replaces had), and a new file gets 0666 less the umask. A
// target that exists and is not a regular file is refused (EISDIR for a
// folder, EINVAL for a FIFO, socket or device), as is a path holding a NUL
// (EINVAL). The error is the errno value of the step that failed; the target
// is then untouched.
std::expected<void, int> replace_file(const std::filesystem::path& target, std::string_view bytes,
                                      FinalLink final_link = FinalLink::replace, mode_t required_bits = 0);
// The same with the content written by `fill` (a transfer streamed to the
// disk as it arrives); the target is checked before `fill` runs. With a
// `gate`, the complete file takes the target's name only through it: a stop
// that came first leaves the target untouched and answers ECANCELED.
std::expected<void, int> replace_file_with(const std::filesystem::path& target, const FillFn& fill,
                                           FinalLink final_link = FinalLink::replace, mode_t required_bits = 0,
                                           core::StopGate* gate = nullptr);

// Gives the open file `fd` the name `destination` as well, replacing what
// holds that name in one step: a second name of the same file, so none of
// its bytes is copied or changed, whatever its size. `fd` may be one that
// cannot read the file (hold_regular_file). A link at `destination` is
// replaced, never followed; a folder there is refused (EISDIR). The new name
// is first given as a temporary one in that folder, named and locked as a
// StagingFile's, so that one a killed process left is removed by a later call
// for the same name; no other failure leaves it behind. Whatever fails, what
// held `destination` before is there as it was: it is only ever replaced by
// the final rename.
//
// The lock is taken through the file opened afresh for reading. Where that
// open is refused (EACCES, EPERM: the file's mode, another user's file), the
// temporary name lives without the lock. remove_stale_temporaries opens a
// file for reading before it judges it, so a clean-up with the same rights
// as this process leaves such a name alone; one with more rights (the
// file's owner, root) may take it for an orphan and remove it, and this call
// then fails (ENOENT) with `destination` as it was. A name that a killed
// process left for such a file is removed only by a clean-up that can open
// it.
//
// The file must still have a name (ENOENT otherwise) on the destination's
// file system (EXDEV otherwise); EWOULDBLOCK while another process holds a
// lock on it. EPERM where hard links are refused: by the system's protected
// hard links (a file the caller neither owns nor may read and write), by a
// file system without them, or in a folder with the sticky bit when neither
// the file nor the folder is the caller's (refused before any name is made,
// as that temporary name could be neither moved nor removed again).
std::expected<void, int> link_replacing(int fd, const std::filesystem::path& destination);

// Removes what writes of `target_name` in `folder` left behind when their
// process died: files named as StagingFile names them whose lock nobody
// holds. Failures only leave the orphans where they are.
void remove_stale_temporaries(const std::filesystem::path& folder, std::string_view target_name);

// The folders that one run of many staged writes (an import or a paste of
// many files) has cleared of orphaned temporaries. A write alone lists its
// whole folder for the orphans of its own target; a run of N new files into
// one folder would so list a folder that grows to N entries N times over, a
// time that grows as N squared. So a run sweeps each folder once, with its
// first write there, and removes then the orphans of every target in it
// (files named as StagingFile names them, whatever their target, whose lock
// nobody holds: a live write holds its lock, and a file that lost its name
// meanwhile was placed). Its later writes into that folder list nothing; an
// orphan a process killed meanwhile leaves there waits for the next run or
// the next write of its target. One record serves one run: a later run
// sweeps again.
class StagingSweeps {
 public:
  // Sweeps `folder` unless this record has swept it already. Failures only
  // leave the orphans where they are.
  void sweep(const std::filesystem::path& folder);

 private:
  std::set<std::filesystem::path> swept_;
};

// The moments of a staged write that the test seams below can see: the file
// exists (perhaps without a name), and it holds its temporary name.
enum class StagingStep { created, named };

#ifdef ZUVI_TEST_HOOKS
// Test seams: stage through named temporary files as on a file system
// without O_TMPFILE; see each step of a staged write (a test kills its
// process there); and make replace_file fail with `error_number` once the
// file is written, right before it would take the target's name (0 ends it).
void set_unnamed_staging_enabled(bool enabled);
void set_staging_observer(void (*observer)(StagingStep step, const std::filesystem::path& folder));
void set_replace_failure_before_move(int error_number);
// How many times a folder was listed for orphaned temporaries in this
// process, so that a test sees how often a run of writes lists its folders.
std::uint64_t temporary_sweeps_run();
#endif

// --- reading ----------------------------------------------------------------

struct RegularFile {
  platform::UniqueFd fd;
  struct stat info {};
};
struct OpenFailure {
  bool not_regular = false;  // a folder, FIFO, socket or device
  int error = 0;             // errno when not_regular is false
};
// Opens a regular file for reading without ever blocking: O_NONBLOCK, then
// fstat; anything that is not a regular file is closed unread. `dir_fd` may
// be current_folder; with `follow_links` false a link is refused (ELOOP).
std::expected<RegularFile, OpenFailure> open_regular_file(int dir_fd, const std::filesystem::path& path,
                                                          bool follow_links);

// Takes hold of the regular file at `path` without opening it for its bytes
// (O_PATH), so no permission on the file itself is needed: a file of mode
// 000 or another user's is held as well. A link there is never followed and,
// like a folder, FIFO, socket or device, is `not_regular`. The descriptor
// serves to look at the file (`info`), give it another name (link_replacing)
// or open it afresh (reopen_descriptor, where its mode lets this process);
// it can neither read, write nor lock it.
std::expected<RegularFile, OpenFailure> hold_regular_file(const std::filesystem::path& path);

// The whole content of a regular file (links followed), read without ever
// blocking on what is not one. A folder fails with EISDIR; a FIFO, socket or
// device is refused unread (`not_regular`).
std::expected<std::string, OpenFailure> read_regular_file(const std::filesystem::path& path);

// The same for a file that may be planted and large: one of more than
// `max_bytes` bytes (or that grows past them while it is read) is refused
// with EFBIG, never read whole into memory.
std::expected<std::string, OpenFailure> read_regular_file_up_to(const std::filesystem::path& path,
                                                                std::uint64_t max_bytes);

// The rest of an open regular file's content, from its current offset,
// refused as read_regular_file_up_to refuses one of more than `max_bytes`
// bytes (EFBIG): for a file that was opened without following a link.
std::expected<std::string, int> read_open_file_up_to(const RegularFile& file, std::uint64_t max_bytes);

// Hands a regular file's content (links followed) to `take` in pieces of at
// most `piece_size` bytes, in order; refused unread as read_regular_file
// refuses.
std::expected<void, OpenFailure> read_file_in_pieces(const std::filesystem::path& path, std::size_t piece_size,
                                                     const std::function<void(std::string_view)>& take);

// Copies everything from `in` to `out` (copy_file_range, else read/write).
// Answers the number of bytes copied.
std::expected<std::uint64_t, int> copy_contents(int in, int out);

// Writes all bytes, retrying short writes.
std::expected<void, int> write_all(int fd, const void* data, std::size_t size);

// Reads up to `size` bytes, retrying a read that a signal interrupted;
// zero at the end of the file.
std::expected<std::size_t, int> read_some(int fd, void* buffer, std::size_t size);

// Opens (creating it 0644) a file that writes only ever append to; the
// descriptor is not inherited by children. A link at the path is refused
// (ELOOP), so the bytes never land elsewhere, and so is anything that is not
// a regular file (EINVAL), which would block or swallow the writes.
std::expected<UniqueFd, int> open_for_append(const std::filesystem::path& path);

// Opens a file for writing from its start: created 0644 when missing, else
// emptied. A link at the path is refused (ELOOP), so the write never lands
// elsewhere, and so is anything but a regular file (EINVAL); not inherited by
// children.
std::expected<UniqueFd, int> open_truncated(const std::filesystem::path& path);

// fchmod(2): sets the permission bits of an open file.
std::expected<void, int> set_permissions(int fd, mode_t mode);

// Opens (creating it 0644) a lock file in a folder of the application's own
// and takes an exclusive lock on it without waiting. The lock belongs to this
// open file description: a second open in the same process is refused like
// another process, and closing the descriptor releases it. No child inherits
// it. EWOULDBLOCK when it is held, and only then. Whatever else holds the
// name there (a link, FIFO, socket or device node, planted or left by
// accident) is removed and a new empty file made in its place: never
// followed or opened, and never left to keep every later lock out. A folder
// there is refused (EISDIR). Never give it a path outside such a folder.
std::expected<UniqueFd, int> lock_file_exclusive(const std::filesystem::path& path);

// Flushes the file to its disk, then closes it; either failure is answered.
std::expected<void, int> sync_and_close(UniqueFd fd);

// Starts writing the file's changed pages in [offset, offset + length) to the
// disk without waiting for them (it may block while they queue), so that a
// large write that ends in a sync does not leave it all to the sync. Only a
// hint: where the system cannot, nothing happens, and nothing is durable
// until the sync.
void start_write_back(int fd, std::uint64_t offset, std::uint64_t length);

// Writes the file's bytes to the disk and waits for them, through the disk's
// own cache (fdatasync). Only a step ahead of the sync that ends the file: its
// error is that sync's to report, so none is answered here.
void sync_data_ahead(int fd);

// The file `fd` is open on, opened afresh for reading (closed on exec), for a
// helper thread that must not depend on when the owner closes its own. Not a
// duplicate: a write error that a sync through it reports is still reported
// to the owner's own sync, which a shared open file would have taken.
std::expected<UniqueFd, int> reopen_descriptor(int fd);

// Sets the file's last modification (and access) time to now. A link at the
// path gets the new time itself; the file it leads to is never touched.
std::expected<void, int> touch_file(const std::filesystem::path& path);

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
  // Opens a folder whose final name must be the folder itself: a link there
  // is refused (ELOOP, or ENOTDIR as the system reports it), for a folder of
  // ours whose entries are deleted.
  static std::expected<Directory, int> open_unlinked(const std::filesystem::path& path);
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
  // The first name, in the same order, that `matches`; reading stops there,
  // so a large folder is read only as far as needed, and no entry's type is
  // looked up. None when no name matches; the errno value when reading
  // failed before one did.
  [[nodiscard]] std::expected<std::optional<std::string>, int> first_name_where(
      const std::function<bool(std::string_view)>& matches);

  // The entry `name` of this folder itself (lstat: a link is not followed).
  [[nodiscard]] std::expected<struct stat, int> entry_status(const std::string& name) const;
  // Removes the file or link `name` of this folder (never a link's target,
  // and never an entry of another folder that took this one's path).
  [[nodiscard]] std::expected<void, int> remove_entry(const std::string& name) const;

  [[nodiscard]] int fd() const;

 private:
  explicit Directory(void* stream) : stream_(stream) {}
  void* stream_ = nullptr;  // DIR*
};

}  // namespace zuvi::platform
