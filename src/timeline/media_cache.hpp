#pragma once

// The pictures and the waveform the timeline editor shows for one media
// file: a poster, a strip of thumbnails and the waveform peaks, kept in a
// cache folder under a key that changes with the file and with the request,
// so that a second call finds them and runs nothing.
//
//   prepare_timeline_media_cache  (async, blocking pool)  request -> TimelineMediaCacheResult
//
// A failing picture or peaks step never fails the call: its message goes
// into `warning`. Every file takes its cache name only once it is whole, so a
// stopped run leaves nothing that later calls would reuse, and two calls for
// one key at once both end with the whole file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.hpp"
#include "projects/workflow_file_roots.hpp"

namespace zuvi::timeline {

struct TimelineMediaCacheRequest {
  std::optional<std::string> clip_id;
  std::optional<double> duration_seconds;
  std::optional<std::uint32_t> frame_count;
  std::string kind;
  std::string path;
  std::optional<std::uint64_t> waveform_peak_count;
  std::optional<std::string> workflow_path;
};

struct TimelineMediaCacheResult {
  std::string cache_key;
  std::string path;
  std::optional<std::string> poster_path;           // null when absent
  std::optional<std::string> thumbnail_strip_path;  // null when absent
  std::optional<std::string> waveform_peak_path;    // null when absent
  std::optional<std::string> waveform_path;         // always null
  std::optional<std::string> warning;               // null when absent
};

// Milliseconds since 1970 need more than 64 bits for the times some file
// systems can store; the key holds all 128.
__extension__ using FileTimeMs = unsigned __int128;

struct MediaFileStamp {
  std::uint64_t size = 0;
  FileTimeMs modified_ms = 0;
};

// Size and last modification of the file (links followed); both 0 when it
// cannot be read, the time also 0 before 1970.
MediaFileStamp media_file_stamp(const std::filesystem::path& path);

// The bytes the key is computed from, in their fixed order: the media path,
// the kind as received, the clip id, the frame count, the strip's size, the
// peak count, the file's size and its time. Optional members are marked
// present or absent, so no two requests feed the same bytes.
std::string media_cache_key_bytes(const TimelineMediaCacheRequest& request, std::string_view media_path,
                                  const MediaFileStamp& stamp);

// SipHash-1-3 (keys zero) of those bytes as 16 lower-case hexadecimal digits.
std::string media_cache_key(const TimelineMediaCacheRequest& request, std::string_view media_path,
                            const MediaFileStamp& stamp);

// The strip's tiles (3..120, else 8) and the frame rate that spreads them
// over the clip's duration (more than 0.1 s, else 5 s), kept within 0.1..8
// and written with six decimals.
std::uint32_t strip_tile_count(std::optional<std::uint32_t> frame_count);
std::string strip_rate_text(std::uint32_t tiles, std::optional<double> duration_seconds);

// 96..12000, else 640.
std::uint64_t waveform_peak_count(std::optional<std::uint64_t> requested);

// FFmpeg's arguments for the poster (320 pixels wide) and the strip (tiles
// of 96 x 54, each cropped to fill).
std::vector<std::string> poster_arguments(const std::filesystem::path& media, const std::string& output);
std::vector<std::string> strip_arguments(const std::filesystem::path& media, const std::string& output,
                                         std::uint32_t tiles, std::string_view rate);

// The folder named `timeline` that the cache files go below: outputs/timeline
// beside the workflow document (its folders made first) when a workflow path
// is given, else below the application's cache folder.
CommandResult<std::filesystem::path> timeline_cache_root(const std::optional<std::string>& workflow_path);

CommandResult<TimelineMediaCacheResult> build_timeline_media_cache(const projects::WorkflowFileRoots& roots,
                                                                   const TimelineMediaCacheRequest& request);

}  // namespace zuvi::timeline
