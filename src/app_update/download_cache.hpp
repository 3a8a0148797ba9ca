#pragma once

// A download cache folder: the bytes of one resumable download received so
// far ("download.part"), the record of what they belong to
// ("download.json"), and "download.lock", which keeps a second downloader of
// the same folder out, in this process or another.
//
// The operations that touch the disk block: callers run them on the
// blocking pool. Every error is a finished message text.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.hpp"

namespace zuvi::app_update {

// The largest file the resumable downloader fetches; a part file or a stored
// total above it is never resumed.
inline constexpr std::uint64_t MAX_DOWNLOAD_BYTES = 536'870'912;

inline constexpr std::string_view kLockBusyText = "Another Studio update is using the download cache.";

// "Update cache error: {0}".
std::string cache_error_text(std::string_view detail);
// What a caller answers when the blocking job that ran a cache operation was
// lost before it answered.
std::string lost_cache_job_text();

struct DownloadCachePaths {
  std::filesystem::path folder;
  std::filesystem::path part_path;   // folder/download.part
  std::filesystem::path state_path;  // folder/download.json
};

// Pure path joining; the folder is not touched.
DownloadCachePaths download_cache_paths(const std::filesystem::path& folder);

// The held lock of a cache folder: an open, flock'ed "download.lock".
// Closing the handle (destroying it) releases the lock; the file stays.
class DownloadLock {
 public:
  explicit DownloadLock(platform::UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  platform::UniqueFd fd_;
};

// Creates the folder with its parents and takes the folder's lock without
// waiting. A lock that is held elsewhere (another handle in this process, or
// another process) answers kLockBusyText, and nothing else does. A link,
// FIFO, socket or device node under the lock file's name is replaced by a
// new lock file, never followed; a folder there answers "Update cache
// error: '{lock file}': {system error}".
std::expected<DownloadLock, std::string> acquire_download_lock(const std::filesystem::path& folder);

struct DownloadState {
  std::string identity;
  std::optional<std::uint64_t> total;
  std::optional<std::string> validator;
};

// Reads a record; none when the text is not a well-formed record (not JSON,
// a key given twice, a value of the wrong type, no identity). The object
// form is read with its keys in any order, other keys ignored; an array of
// exactly the three values is read like it.
std::optional<DownloadState> parse_download_state(std::string_view text);
// The one-line compact form, keys in the order identity, total, validator,
// nulls written out.
std::string serialize_download_state(const DownloadState& state);

struct ResumePlan {
  enum class Kind { fresh, resume_known_total, resume_unknown_total };
  Kind kind = Kind::fresh;
  std::uint64_t part_size = 0;              // resume cases only
  std::optional<std::uint64_t> total;       // resume_known_total only
  std::optional<std::string> validator;     // the stored one (resume cases)

  [[nodiscard]] bool resumes() const { return kind != Kind::fresh; }
  [[nodiscard]] bool complete() const { return kind == Kind::resume_known_total && total == part_size; }
};

// Decides from the folder's contents whether the download of `identity` can
// continue. Reads only; an absent or unusable record is simply Fresh.
std::expected<ResumePlan, std::string> load_download_state(const DownloadCachePaths& paths,
                                                           std::string_view identity);

// Replaces the record atomically; on failure the old record stays.
std::expected<void, std::string> save_download_state(const std::filesystem::path& state_path,
                                                     const DownloadState& state);

// Removes the part file, then the record; an absent file is skipped and the
// first other failure stops the removal. The lock file and the folder stay.
std::expected<void, std::string> remove_cache_files(const DownloadCachePaths& paths);

}  // namespace zuvi::app_update
