#pragma once

// Fetches one file of at most MAX_DOWNLOAD_BYTES into a download cache
// folder's part file and survives interruptions: a later run continues with
// a Range request guarded by If-Range while the server still serves the same
// file, and starts over from byte 0 when it does not. A part file never
// mixes the bytes of two responses.
//
// The whole run blocks its thread (the transfer and the file work): run it
// as one job on the blocking pool, inside the caller's lock of the folder.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app_update/download_cache.hpp"
#include "core/download_progress.hpp"
#include "core/http_client.hpp"

namespace zuvi::app_update {

// Called with (bytes received, total when known). Once when a stored part is
// resumed, once when a body begins, at most every 150 ms while it flows, and
// once at the end with (received, received). A restart from 0 reports from
// its new start, so received can go down.
using DownloadProgressFn = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

struct ResumableDownload {
  DownloadCachePaths paths;
  // Stored with the bytes; a part stored for another identity is not resumed.
  std::string identity;
  // Connect and read time-outs, protocols, proxy, CA file: used unchanged.
  core::http::ClientOptions client;
  std::string url;
  // Sent with every request; the routine adds Accept-Encoding, Range and
  // If-Range itself and drops any the caller gave.
  std::vector<core::http::Header> headers;
  DownloadProgressFn on_progress;
  // What the pacing of `on_progress` reads the time from; a report goes out
  // right after the reading it was decided on.
  core::SteadyNowFn now = &std::chrono::steady_clock::now;
  // Either ends the transfer at its next wait; the cache files stay for a
  // resume.
  std::stop_token stop;
  std::function<bool()> abort;
};

struct DownloadFailure {
  // Stopped through `stop` or `abort`; the caller words it (`text` is the
  // client's description).
  bool cancelled = false;
  std::string text;
};

std::expected<void, DownloadFailure> download_resumable(const ResumableDownload& download);

// The client both callers start from: 15 s to connect, 30 s for each wait
// for data, no limit on the whole transfer, redirects within the allowed
// protocols. The update sets its proxy; the FFmpeg download https only.
core::http::ClientOptions download_client_options();

// The total a partial response announces, when it fits a transfer that
// continues at `offset`: "bytes {offset}-{total - 1}/{total}" (each number
// may carry a leading "+"), a total of at most MAX_DOWNLOAD_BYTES, and no
// Content-Length or one of total - offset.
std::optional<std::uint64_t> parse_content_range_total(const core::http::ResponseHead& head, std::uint64_t offset);

// A strong ETag as received, else the Last-Modified text, else none; only
// values of tab and visible ASCII count.
std::optional<std::string> response_validator(const core::http::ResponseHead& head);

}  // namespace zuvi::app_update
