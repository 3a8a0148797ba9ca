#include "workspace_session/workspace_session_commands.hpp"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <exception>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/json_read.hpp"
#include "core/os_error.hpp"
#include "core/utf8.hpp"
#include "file_helpers/atomic_write.hpp"
#include "platform/files.hpp"
#include "workspace_session/session_document.hpp"

namespace zuvi::workspace_session {

namespace {

constexpr std::string_view read_failure_prefix = "Failed to read workspace session: ";

// The largest stored session that is read to judge whether it would be
// lost; a larger one is kept aside unread. A real session holds a few open
// workflows: some megabytes with long prompts.
constexpr std::uint64_t kMaxJudgedSessionBytes = std::uint64_t{64} << 20;

// A stored session file as this process left it: its identity right after
// the write.
struct WrittenFile {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;

  static WrittenFile of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
            static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
  }
  bool operator==(const WrittenFile& other) const = default;
};

// The session files this process wrote last, by path: what it wrote itself
// is the studio's own current state and is never judged again.
class WrittenSessions {
 public:
  bool wrote(const std::filesystem::path& path, const struct stat& info) {
    std::lock_guard lock(mutex_);
    const auto found = files_.find(path.native());
    return found != files_.end() && found->second == WrittenFile::of(info);
  }
  void remember(const std::filesystem::path& path) {
    const auto info = platform::status(path);
    std::lock_guard lock(mutex_);
    if (info) {
      files_[path.native()] = WrittenFile::of(*info);
    } else {
      files_.erase(path.native());
    }
  }

 private:
  std::mutex mutex_;
  std::map<std::string, WrittenFile> files_;
};

WrittenSessions& written_sessions() {
  static WrittenSessions sessions;
  return sessions;
}

// The session writes of this process in flight, by session file. A page
// loaded again after its page process ended reads the session while the
// dead page's last write may still be on its way to a slow disk: the read
// waits for the writes begun before it, or it would restore the older
// session, and the new page's next write would then replace the newer one.
// A write is "begun" once it holds a ticket; a read's mark says which
// tickets came before it.
class WritesInFlight {
 public:
  // Takes the next ticket for a write of `path` (none: any session file).
  std::uint64_t begin(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    running_.emplace(ticket, std::move(path));
    return ticket;
  }
  void end(std::uint64_t ticket) {
    {
      std::lock_guard lock(mutex_);
      running_.erase(ticket);
    }
    ended_.notify_all();
  }

  // The tickets taken so far.
  std::uint64_t mark() {
    std::lock_guard lock(mutex_);
    return next_ticket_;
  }

  // Waits until every write of `path` whose ticket came before `mark` has
  // ended, at most `bound`; false when some still runs then.
  bool wait_for_earlier(const std::string& path, std::uint64_t mark, std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    const bool ended = ended_.wait_for(lock, bound, [&] {
      for (const auto& [ticket, written] : running_) {
        if (ticket >= mark) break;
        if (!written || *written == path) return false;
      }
      return true;
    });
    --waiting_;
    return ended;
  }

  std::size_t reads_waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  std::uint64_t next_ticket_ = 0;
  std::map<std::uint64_t, std::optional<std::string>> running_;  // ticket -> session file, none for any
  std::size_t waiting_ = 0;                                      // reads inside wait_for_earlier
};

WritesInFlight& writes_in_flight() {
  static WritesInFlight writes;
  return writes;
}

// Whether the session held would be lost if written over. One that cannot
// be opened for reading (its mode, another user's file) cannot be told from
// one the studio could not read, and neither can one too large to judge: it
// is kept aside unread.
bool would_be_lost(const platform::RegularFile& held) {
  auto opened = platform::reopen_descriptor(held.fd.get());
  if (!opened) return opened.error() == EACCES || opened.error() == EPERM;
  const platform::RegularFile readable{std::move(*opened), held.info};
  const auto text = platform::read_open_file_up_to(readable, kMaxJudgedSessionBytes);
  if (!text) return text.error() == EFBIG;
  return session_would_be_lost(*text);
}

// How a stored session was kept before the write.
enum class Kept { not_needed, linked, moved };

// Before a session that the studio could not read is written over (a later
// build's schema, a damaged file, one it may not open), it takes the aside
// name as well, replacing the one kept before: a downgrade, or a fault of
// ours, must not throw the user's open workflows away for good. A second
// name of the same file costs nothing however large it is, and stays as it
// is: the write that follows puts a new file in place, never into this one.
// Where the file cannot have a second name (hard links refused: another
// user's file, left by a run with other rights, under the system's protected
// hard links), its one name is moved to the aside name instead, so the
// session is kept all the same and the studio never locks itself out of its
// own session file. A link at the session's name is not followed: the write
// replaces the link and the file it leads to stays where it is, untouched.
// Anything that is not a regular file is left to the write itself.
CommandResult<Kept> keep_unreadable_session_aside(const std::filesystem::path& session) {
  const auto file = platform::hold_regular_file(session);
  if (!file || written_sessions().wrote(session, file->info)) return Kept::not_needed;
  if (!would_be_lost(*file)) return Kept::not_needed;
  const std::filesystem::path aside = session.parent_path() / unreadable_session_file_name;
  auto kept = platform::link_replacing(file->fd.get(), aside);
  if (kept) return Kept::linked;
  if (kept.error() == EPERM) {
    kept = platform::move_replacing(session, aside);
    if (kept) return Kept::moved;
  }
  return std::unexpected("Failed to keep the unreadable workspace session aside: " + core::os_error_text(kept.error()));
}

CommandResult<void> write_session(std::string_view content, const std::filesystem::path& app_config_dir) {
  // The whole text must be one JSON value (a NUL is no end of it), read with
  // the depth bound of every reader.
  const auto document = core::json_read::parse_document(content);
  if (!document) return std::unexpected("Invalid workspace session: " + core::display_text(document.error()));
  if (!is_session_of_this_schema(*document)) return std::unexpected(CommandError("Unsupported workspace session format"));

  std::error_code created;
  std::filesystem::create_directories(app_config_dir, created);
  if (created) return std::unexpected(core::os_error_text(created.value()));

  const std::filesystem::path session = session_file_path(app_config_dir);
  const auto kept = keep_unreadable_session_aside(session);
  if (!kept) return std::unexpected(kept.error());
  // Whatever mode the file replaced had, the studio must read this one at
  // its next start and write over it again.
  const file_helpers::AtomicWriteOptions options{.required_bits = S_IRUSR | S_IWUSR};
  if (auto written = file_helpers::write_file_atomically(session, content, options); !written) {
    // A session moved aside goes back to its name, unless a write of
    // another instance has taken it meanwhile.
    if (*kept == Kept::moved) {
      (void)platform::move_no_replace(session.parent_path() / unreadable_session_file_name, session);
    }
    return std::unexpected(core::os_error_text(written.error()));
  }
  written_sessions().remember(session);
  return {};
}

CommandResult<std::optional<std::string>> read_session(const std::filesystem::path& app_config_dir) {
  // Never blocks: a FIFO at the path cannot stall the worker.
  auto text = platform::read_regular_file(session_file_path(app_config_dir));
  if (!text) {
    const platform::OpenFailure failure = text.error();
    if (!failure.not_regular && failure.error == ENOENT) return std::optional<std::string>();
    return std::unexpected(std::string(read_failure_prefix) +
                           (failure.not_regular ? std::string("not a regular file") : core::os_error_text(failure.error)));
  }
  if (const auto bad = core::first_invalid_utf8(*text)) {
    return std::unexpected(std::string(read_failure_prefix) + "invalid UTF-8 at byte " + std::to_string(*bad));
  }
  return std::optional<std::string>(std::move(*text));
}

}  // namespace

SessionWriteTicket::SessionWriteTicket(std::optional<std::string> session_file)
    : number_(writes_in_flight().begin(std::move(session_file))) {}

SessionWriteTicket::SessionWriteTicket(SessionWriteTicket&& other) noexcept
    : number_(std::exchange(other.number_, std::nullopt)) {}

SessionWriteTicket::~SessionWriteTicket() {
  if (number_) writes_in_flight().end(*number_);
}

SessionWriteTicket take_session_write_ticket() { return SessionWriteTicket(); }

SessionReadMark mark_session_read() { return SessionReadMark{writes_in_flight().mark()}; }

#ifdef ZUVI_TEST_HOOKS
std::size_t session_reads_waiting() { return writes_in_flight().reads_waiting(); }
#endif

std::filesystem::path session_file_path(const std::filesystem::path& app_config_dir) {
  return app_config_dir / session_file_name;
}

CommandResult<void> write_workspace_session(std::string_view content, const std::filesystem::path& app_config_dir) {
  try {
    const SessionWriteTicket in_flight(session_file_path(app_config_dir).native());
    return write_session(content, app_config_dir);
  } catch (const std::exception& error) {
    return std::unexpected(CommandError(error.what()));
  }
}

CommandResult<void> write_workspace_session(std::string_view content, const std::filesystem::path& app_config_dir,
                                            const SessionWriteTicket&) {
  try {
    return write_session(content, app_config_dir);
  } catch (const std::exception& error) {
    return std::unexpected(CommandError(error.what()));
  }
}

CommandResult<std::optional<std::string>> read_workspace_session(const std::filesystem::path& app_config_dir,
                                                                 std::chrono::milliseconds write_wait) {
  return read_workspace_session(app_config_dir, mark_session_read(), write_wait);
}

CommandResult<std::optional<std::string>> read_workspace_session(const std::filesystem::path& app_config_dir,
                                                                 SessionReadMark mark,
                                                                 std::chrono::milliseconds write_wait) {
  try {
    if (!writes_in_flight().wait_for_earlier(session_file_path(app_config_dir).native(), mark.writes_before,
                                             write_wait)) {
      // What is on the disk now is still the best the studio can restore; the
      // page that reads it writes its own session over the late one.
      std::fprintf(stderr, "ZUVI Studio: the workspace session was read while an earlier write of it was still "
                           "unfinished after %lld ms\n",
                   static_cast<long long>(write_wait.count()));
    }
    return read_session(app_config_dir);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(read_failure_prefix) + error.what());
  }
}

}  // namespace zuvi::workspace_session
