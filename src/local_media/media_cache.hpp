#pragma once

// Local copies of cloud media, one file per cloud key in the `cloud-media`
// folder of the cache folder, so the page can show them through the asset
// protocol without fetching them again. The folder is kept under the cache
// limit: after a download takes it over, the oldest files go first until it
// is at 90 % of the limit; the file just downloaded always stays.
//
//   cache_cloud_media  (async)  key, url, onProgress  -> the cached file's path

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.hpp"
#include "core/download_progress.hpp"
#include "local_media/allow_asset_file.hpp"

namespace zuvi::local_media {

// The first 40 hex digits of the key's SHA-256, "." and the extension of
// the key's last '/'-separated segment when it is 1 to 5 ASCII letters or
// digits (lower-cased), else "bin".
std::string cloud_media_cache_name(std::string_view trimmed_key);

struct MediaCacheFile {
  std::filesystem::path path;
  std::uint64_t size_bytes = 0;
  std::chrono::system_clock::time_point modified;
};

// The cache entries of the folder in listing order: files named as
// cloud_media_cache_name names them, except one with the extension "part"
// written within the last hour (a download that may still run). Anything
// else in the folder (folders, links, files of other names) is neither
// counted nor ever deleted. An unreadable folder, and a link in the folder's
// place, have none.
std::vector<MediaCacheFile> scan_media_cache(const std::filesystem::path& folder);

// What a trim brings the cache down to: the limit / 10 × 9, in integers.
std::uint64_t media_cache_trim_target(std::uint64_t limit_bytes);

// When the folder's entries (as scan_media_cache lists them) hold more than
// the limit, deletes the oldest (never `protected_path`) while they hold more
// than the trim target. Answers the bytes that remain; a file that cannot be
// deleted stays counted.
std::uint64_t trim_media_cache(const std::filesystem::path& folder, std::uint64_t limit_bytes,
                               const std::optional<std::filesystem::path>& protected_path);

// After a download of `added_bytes` into the folder: keeps the process's
// running total of the folder (measuring it when it is not the folder last
// measured) and trims when it is over the limit. Post-download trims run one
// at a time.
void trim_media_cache_locked(const std::filesystem::path& folder, std::uint64_t added_bytes,
                             std::uint64_t limit_bytes, const std::filesystem::path& protected_path);

// The running total and the folder it belongs to, as last stored.
struct MediaCacheTotal {
  std::optional<std::filesystem::path> folder;
  std::uint64_t total_bytes = 0;
};
MediaCacheTotal media_cache_total();

// Trims the cache folder of the effective storage settings to its limit on
// a detached thread, then stores the measured total; returns at once. Silent
// when the settings cannot be loaded.
void spawn_cloud_media_prune();

CommandResult<std::string> cache_cloud_media(std::string_view key, std::string_view url,
                                             const core::ProgressFn& progress, std::stop_token stop,
                                             const AllowAssetFile& allow);

}  // namespace zuvi::local_media
