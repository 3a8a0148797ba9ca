#pragma once

// The workspace session file: the front end's recovery record of the open
// workflows. The native side checks only the document's kind and schema
// version and otherwise stores and returns the text exactly as given.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/command_error.hpp"
#include "workspace_session/session_document.hpp"

namespace zuvi::workspace_session {

inline constexpr std::string_view session_file_name = "workspace-session.json";
// Beside it: the last stored session that the studio could not read, kept
// before a write replaced it.
inline constexpr std::string_view unreadable_session_file_name = "workspace-session.unreadable.json";

// The session file inside the application's config folder.
std::filesystem::path session_file_path(const std::filesystem::path& app_config_dir);

// A session write's place among the session reads. A read waits for the
// writes whose tickets were taken before its mark (see below), so the
// commands take both when they are dispatched, in the order the page sent
// them: a write's task may get its thread, and read its text, only after a
// read sent behind it. Held until the write has ended (or its task was
// dropped unrun). `session_file` none stands for any session file: the
// commands take it before their folder is known.
class SessionWriteTicket {
 public:
  explicit SessionWriteTicket(std::optional<std::string> session_file = std::nullopt);
  SessionWriteTicket(SessionWriteTicket&& other) noexcept;
  SessionWriteTicket(const SessionWriteTicket&) = delete;
  SessionWriteTicket& operator=(const SessionWriteTicket&) = delete;
  SessionWriteTicket& operator=(SessionWriteTicket&&) = delete;
  ~SessionWriteTicket();

 private:
  std::optional<std::uint64_t> number_;
};

// The writes a read waits for: those whose tickets were taken before it.
struct SessionReadMark {
  std::uint64_t writes_before = 0;
};

SessionWriteTicket take_session_write_ticket();
SessionReadMark mark_session_read();

// `write_workspace_session` {content}: refuses text that is not one JSON
// value ("Invalid workspace session: ...") or not a session of this schema
// ("Unsupported workspace session format"), creates the config folder when
// missing and replaces the session file atomically with `content`, byte for
// byte. A stored session that the studio could not read (nor open for
// reading), and that this process did not write itself, first takes the
// unreadable session file's name as well, without a byte of it copied; where
// the system refuses it a second name (another user's file), that name is
// moved there instead ("Failed to keep the unreadable workspace session
// aside: ..." when neither can be done, and nothing is written). The new
// file keeps the permission bits of the one it replaces, with read and write
// for its owner always added, so the studio can read it at its next start.
// The temporary file has a name of its own for every write, so that two
// running instances never write into the same one. On any failure the
// previous session file is under its name as it was and no temporary file is
// left.
CommandResult<void> write_workspace_session(std::string_view content, const std::filesystem::path& app_config_dir);
// The same under a ticket taken before (the command's, taken at dispatch).
CommandResult<void> write_workspace_session(std::string_view content, const std::filesystem::path& app_config_dir,
                                            const SessionWriteTicket& held);

// How long a read waits for the session writes of this process that began
// before it (a reloaded page's read after the dead page's last write).
inline constexpr std::chrono::milliseconds session_write_wait{10'000};

// `read_workspace_session`: the session file's text unchanged, or nullopt when
// there is no file. Fails with "Failed to read workspace session: ..." when
// the file cannot be read or is not UTF-8 text. Waits first for the writes
// of the same file whose tickets were taken before its mark (taken on the
// call, or given), at most `write_wait`; a write still unfinished then (a
// disk that stopped answering) is logged, and the read answers what the
// file holds. Writes that take their tickets later are not waited for: a
// steady stream of them never holds a read.
CommandResult<std::optional<std::string>> read_workspace_session(
    const std::filesystem::path& app_config_dir, std::chrono::milliseconds write_wait = session_write_wait);
CommandResult<std::optional<std::string>> read_workspace_session(
    const std::filesystem::path& app_config_dir, SessionReadMark mark,
    std::chrono::milliseconds write_wait = session_write_wait);

#ifdef ZUVI_TEST_HOOKS
// Test seam: how many reads are waiting for earlier writes right now.
std::size_t session_reads_waiting();
#endif

}  // namespace zuvi::workspace_session
