#pragma once

// The one road by which remote media reach the disk: a GET whose body is
// written into a staged part file in the destination folder while it is
// counted, hashed and reported, and which takes its real name only when the
// whole body has arrived. A download that fails at any point leaves nothing
// behind under any name.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/command_error.hpp"
#include "core/download_progress.hpp"

namespace zuvi::output_download {

// How a complete part file is placed.
enum class DownloadFinalizeMode {
  SaveWorkflowOutput,  // the first free name for the wanted name; never replaces
  ContentAddressed,    // digest "." extension; an existing file of that name is kept and answered
  ReplaceCacheEntry,   // exactly the wanted name, replacing a file there in one rename
};

struct DownloadRequest {
  std::string url;     // trimmed and checked here
  std::string folder;  // the destination folder; created when missing
  std::string name;    // the wanted name, made safe here
  bool picture = false;  // a picture without an extension gets one from its Content-Type
  DownloadFinalizeMode mode = DownloadFinalizeMode::SaveWorkflowOutput;
  core::ProgressFn progress;  // {0, total} after the head, at most every 100 ms, {n, n} once placed
  // Ends the download at once, its part file removed (application shut-down,
  // the end of the page that asked for it); a body complete by then is not
  // placed either. A stop that comes while the file takes its name returns
  // only once it has, and the download then answers as finished.
  std::stop_token stop;
  // What the pacing of `progress` reads the time from; a report goes out
  // right after the reading it was decided on.
  core::SteadyNowFn now = &std::chrono::steady_clock::now;
};

struct DownloadedFile {
  std::string path;  // where the file was placed
  std::uint64_t size_bytes = 0;
  std::string sha256;                       // 64 lower-case hex digits
  std::optional<std::string> content_type;  // when it was sent in visible ASCII
};

// Runs on the calling thread for as long as the transfer takes (a blocking
// job). The first failure ends it with its message: "Invalid media URL: …",
// "Only HTTP or HTTPS media URLs can be downloaded.", "Failed to download
// media: …" (no response, or a status from 400 to 599), "Failed to create
// temporary output: …", "Failed to read media download: …", "Failed to
// write output: …", "Downloaded output media is empty.", "Failed to flush
// output: …", then the placement's own texts.
CommandResult<DownloadedFile> stream_download(const DownloadRequest& request);

#ifdef ZUVI_TEST_HOOKS
// Test seam: a shorter whole-exchange limit than the real 900 seconds (zero
// restores the real one).
void set_download_time_limit(std::chrono::milliseconds limit);
#endif

}  // namespace zuvi::output_download
