#pragma once

// The managed FFmpeg download: the compressed executable comes into a
// resumable cache in <tools>/download, is installed from there, and the
// cache goes once the installation has answered.
//
//   download_ffmpeg  (async)  onProgress -> FfmpegStatus

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/command_error.hpp"
#include "core/http_client.hpp"
#include "ffmpeg/ffmpeg_location.hpp"

namespace zuvi::ffmpeg {

inline constexpr std::string_view ffmpeg_download_path = "/releases/tools/ffmpeg-8.1.1-linux64.gz";
inline constexpr std::string_view ffmpeg_download_busy = "ffmpeg:download-busy";
inline constexpr std::string_view ffmpeg_download_cancelled = "ffmpeg:download-cancelled";
inline constexpr std::string_view ffmpeg_task_failed_prefix = "FFmpeg task failed: ";

// The download address: the FFmpeg base address and the fixed path.
std::string ffmpeg_download_url();
// The SHA-256 the download must have, 64 lower-case hexadecimal digits.
std::string ffmpeg_download_sha256();
// 15 s to connect, 30 s for each wait for data, https only (redirects
// too), no proxy setting of its own.
core::http::ClientOptions ffmpeg_download_client();

// received / total (a total of 0 counts as 1; no total: the known size of
// the download), at most 1.
double ffmpeg_download_fraction(std::uint64_t received, std::optional<std::uint64_t> total);

// The installation ran on the blocking pool: its answer, or the text of the
// failure that kept it from answering.
using InstallJobResult = std::expected<CommandResult<void>, std::string>;
// Runs the installation as a blocking job and waits for it; none when the
// download's stop was requested first (the job runs on, unwatched).
using InstallJobRunner = std::function<std::optional<InstallJobResult>(std::function<CommandResult<void>()> install)>;

struct FfmpegDownload {
  std::filesystem::path tools_dir;
  core::http::ClientOptions client;
  std::string url;
  std::string digest;
  // Each progress call of the transfer: bytes received and the total, when known.
  std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)> on_progress;
  std::stop_token stop;
  InstallJobRunner run_install;
};

// The download task: takes the cache lock ("ffmpeg:download-busy" while
// another download holds it; "ffmpeg:download-failed" with the cache's text
// when it cannot be taken otherwise), brings the file in, installs it and removes the cache files
// whatever the installation answered. A stop ends it at its next wait with
// "ffmpeg:download-cancelled", the cache kept for the next call.
CommandResult<void> run_ffmpeg_download(const FfmpegDownload& download);

// After a successful download: the user's own path goes, and the new status
// is the answer.
CommandResult<FfmpegStatus> download_ffmpeg_job();

}  // namespace zuvi::ffmpeg
