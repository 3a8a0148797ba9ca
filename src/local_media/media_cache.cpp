#include "local_media/media_cache.hpp"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>

#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "output_download/stream_download.hpp"
#include "outputs/media_mapping.hpp"
#include "platform/files.hpp"
#include "projects/item_names.hpp"
#include "projects/path_text.hpp"
#include "storage/disk_space.hpp"
#include "storage/storage_settings.hpp"

namespace zuvi::local_media {

namespace {

constexpr std::string_view cache_folder_name = "cloud-media";
// A part file this fresh may belong to a download that is still running.
constexpr std::chrono::seconds part_file_grace{3600};

struct CloudMediaCacheState {
  std::mutex mutex;
  std::optional<std::filesystem::path> folder;
  std::uint64_t total_bytes = 0;
};

CloudMediaCacheState& cache_state() {
  // Never torn down: a prune thread may still store into it at exit.
  static auto* state = new CloudMediaCacheState();
  return *state;
}

void store_total(const std::filesystem::path& folder, std::uint64_t total) {
  CloudMediaCacheState& state = cache_state();
  std::lock_guard lock(state.mutex);
  state.folder = folder;
  state.total_bytes = total;
}

std::uint64_t sum_of_sizes(const std::vector<MediaCacheFile>& files) {
  std::uint64_t total = 0;
  for (const MediaCacheFile& file : files) total += file.size_bytes;
  return total;
}

bool is_fresh_part_file(std::string_view name, std::chrono::system_clock::time_point modified,
                        std::chrono::system_clock::time_point cutoff) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && name.substr(dot + 1) == "part" && modified > cutoff;
}

std::chrono::system_clock::time_point modified_time(const struct stat& info) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                      std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// Looked at without following: a link planted under an entry's name leads
// elsewhere, and is downloaded over like a missing entry.
bool is_usable_cache_entry(const std::filesystem::path& target) {
  const auto info = platform::link_status(target);
  return info && S_ISREG(info->st_mode) && info->st_size > 0;
}

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool is_lower_alphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

// Whether `name` has the form cloud_media_cache_name gives: 40 lower-case hex
// digits, '.', and 1 to 5 lower-case ASCII letters or digits.
bool is_cache_entry_name(std::string_view name) {
  constexpr std::size_t digest_length = 40;
  if (name.size() < digest_length + 2 || name.size() > digest_length + 6 || name[digest_length] != '.') return false;
  return std::ranges::all_of(name.substr(0, digest_length), is_lower_hex) &&
         std::ranges::all_of(name.substr(digest_length + 1), is_lower_alphanumeric);
}

// The cache entries of an open cache folder, as scan_media_cache lists them.
std::vector<MediaCacheFile> scan_open_cache(const platform::Directory& directory, platform::Directory::Listing listing,
                                            const std::filesystem::path& folder) {
  std::vector<MediaCacheFile> files;
  const auto cutoff = std::chrono::system_clock::now() - part_file_grace;
  for (platform::DirectoryEntry& entry : listing.entries) {
    if (entry.type != platform::EntryType::regular || !is_cache_entry_name(entry.name)) continue;
    const auto info = directory.entry_status(entry.name);
    if (!info || !S_ISREG(info->st_mode)) continue;
    const auto modified = modified_time(*info);
    if (is_fresh_part_file(entry.name, modified, cutoff)) continue;
    files.push_back(MediaCacheFile{folder / entry.name, static_cast<std::uint64_t>(info->st_size), modified});
  }
  return files;
}

}  // namespace

std::string cloud_media_cache_name(std::string_view trimmed_key) {
  std::string name = core::sha256_hex(trimmed_key).substr(0, 40);
  std::string_view segment = trimmed_key;
  if (const std::size_t slash = segment.rfind('/'); slash != std::string_view::npos) segment.remove_prefix(slash + 1);
  std::string extension = "bin";
  if (const std::size_t dot = segment.rfind('.'); dot != std::string_view::npos) {
    const std::string_view candidate = segment.substr(dot + 1);
    if (!candidate.empty() && candidate.size() <= 5 && core::is_ascii_alphanumeric(candidate)) {
      extension = core::ascii_lower(candidate);
    }
  }
  return name.append(".").append(extension);
}

std::vector<MediaCacheFile> scan_media_cache(const std::filesystem::path& folder) {
  // A link as the folder is refused: what it leads to is not the cache, and
  // entries deleted there would be someone else's files.
  auto directory = platform::Directory::open_unlinked(folder);
  if (!directory) return {};
  return scan_open_cache(*directory, directory->read_all(), folder);
}

std::uint64_t media_cache_trim_target(std::uint64_t limit_bytes) { return limit_bytes / 10 * 9; }

std::uint64_t trim_media_cache(const std::filesystem::path& folder, std::uint64_t limit_bytes,
                               const std::optional<std::filesystem::path>& protected_path) {
  // Deletions go through the folder that was listed, so a folder swapped for
  // a link meanwhile cannot turn them elsewhere.
  auto directory = platform::Directory::open_unlinked(folder);
  if (!directory) return 0;
  std::vector<MediaCacheFile> files = scan_open_cache(*directory, directory->read_all(), folder);
  std::uint64_t total = sum_of_sizes(files);
  if (total <= limit_bytes) return total;
  std::ranges::stable_sort(files, {}, &MediaCacheFile::modified);
  const std::uint64_t target = media_cache_trim_target(limit_bytes);
  for (const MediaCacheFile& file : files) {
    if (total <= target) break;
    if (protected_path && projects::paths_equal(file.path.native(), protected_path->native())) continue;
    if (directory->remove_entry(file.path.filename().native())) total -= file.size_bytes;
  }
  return total;
}

void trim_media_cache_locked(const std::filesystem::path& folder, std::uint64_t added_bytes,
                             std::uint64_t limit_bytes, const std::filesystem::path& protected_path) {
  CloudMediaCacheState& state = cache_state();
  std::lock_guard lock(state.mutex);
  std::uint64_t total = 0;
  if (state.folder && projects::paths_equal(state.folder->native(), folder.native())) {
    total = state.total_bytes + added_bytes;
  } else {
    total = sum_of_sizes(scan_media_cache(folder));
  }
  if (total > limit_bytes) total = trim_media_cache(folder, limit_bytes, protected_path);
  state.folder = folder;
  state.total_bytes = total;
}

MediaCacheTotal media_cache_total() {
  CloudMediaCacheState& state = cache_state();
  std::lock_guard lock(state.mutex);
  return MediaCacheTotal{state.folder, state.total_bytes};
}

void spawn_cloud_media_prune() {
  auto storage = storage::load_effective_storage();
  if (!storage) return;
  std::thread([folder = storage->cache_dir / cache_folder_name, limit = storage->cache_limit_bytes] {
    // Scans and deletes without the lock, so a download's trim is never held up by it.
    const std::uint64_t total = trim_media_cache(folder, limit, std::nullopt);
    store_total(folder, total);
  }).detach();
}

CommandResult<std::string> cache_cloud_media(std::string_view key, std::string_view url,
                                             const core::ProgressFn& progress, std::stop_token stop,
                                             const AllowAssetFile& allow) {
  const std::string_view trimmed_key = core::trim_text(key);
  if (trimmed_key.empty()) return std::unexpected("Missing media key.");
  ZUVI_TRY(storage, storage::load_effective_storage());
  const std::filesystem::path folder = storage->cache_dir / cache_folder_name;
  const std::string name = cloud_media_cache_name(trimmed_key);
  const std::filesystem::path target = folder / name;
  // A link planted as the folder would take hits and downloads elsewhere,
  // out of reach of the trims that keep the cache within its limit.
  if (const auto info = platform::link_status(folder); info && S_ISLNK(info->st_mode)) {
    return std::unexpected("Failed to cache media: " + core::os_error_text(ELOOP));
  }

  if (is_usable_cache_entry(target)) {
    // Its age counts from its last use; a failed touch only makes it older.
    (void)platform::touch_file(target);
  } else {
    ZUVI_CHECK(storage::ensure_disk_space(folder));
    output_download::DownloadRequest request;
    request.url = std::string(url);
    request.folder = folder.native();
    request.name = name;
    request.mode = output_download::DownloadFinalizeMode::ReplaceCacheEntry;
    request.progress = progress;
    request.stop = std::move(stop);
    ZUVI_TRY(downloaded, output_download::stream_download(request));
    trim_media_cache_locked(folder, downloaded->size_bytes, storage->cache_limit_bytes, target);
  }

  if (outputs::is_preview_media_kind(projects::media_kind_for_path(target.native()))) {
    if (auto allowed = allow(target.native()); !allowed) {
      return std::unexpected("Failed to allow cached media preview: " + allowed.error());
    }
  }
  return projects::display_text(target.native());
}

}  // namespace zuvi::local_media
