#include "ffmpeg/managed_download.hpp"

#include <algorithm>
#include <cstdlib>

#include "app_config/endpoints.hpp"
#include "app_update/download_cache.hpp"
#include "app_update/resumable_download.hpp"
#include "build_settings.hpp"
#include "ffmpeg/managed_install.hpp"
#include "storage/app_settings.hpp"

namespace zuvi::ffmpeg {

std::string ffmpeg_download_url() { return app_config::ffmpeg_base() + std::string(ffmpeg_download_path); }

std::string ffmpeg_download_sha256() {
#ifdef ZUVI_TEST_HOOKS
  if (const char* digest = std::getenv("ZUVI_FFMPEG_SHA256"); digest != nullptr && *digest != '\0') return digest;
#endif
  return build_settings::ffmpeg_sha256;
}

core::http::ClientOptions ffmpeg_download_client() {
  core::http::ClientOptions options = app_update::download_client_options();
  options.protocols = core::http::Protocols::https_only;
  return options;
}

double ffmpeg_download_fraction(std::uint64_t received, std::optional<std::uint64_t> total) {
  const std::uint64_t divisor = total ? std::max<std::uint64_t>(*total, 1) : ffmpeg_download_bytes;
  return std::min(static_cast<double>(received) / static_cast<double>(divisor), 1.0);
}

CommandResult<void> run_ffmpeg_download(const FfmpegDownload& download) {
  const app_update::DownloadCachePaths paths = app_update::download_cache_paths(download.tools_dir / "download");
  auto lock = app_update::acquire_download_lock(paths.folder);
  // Busy only while another download holds the cache; a cache that cannot be
  // locked for another reason says why, or the user would wait for nothing.
  if (!lock && lock.error() == app_update::kLockBusyText) return std::unexpected(std::string(ffmpeg_download_busy));
  if (!lock) return std::unexpected(ffmpeg_download_failed_message(lock.error()));
  if (download.stop.stop_requested()) return std::unexpected(std::string(ffmpeg_download_cancelled));

  app_update::ResumableDownload transfer;
  transfer.paths = paths;
  transfer.identity = download.digest;
  transfer.client = download.client;
  transfer.url = download.url;
  transfer.on_progress = download.on_progress;
  transfer.stop = download.stop;
  if (auto fetched = app_update::download_resumable(transfer); !fetched) {
    if (fetched.error().cancelled) return std::unexpected(std::string(ffmpeg_download_cancelled));
    return std::unexpected(ffmpeg_download_failed_message(fetched.error().text));
  }

  auto installed = download.run_install(
      [part = paths.part_path, digest = download.digest, tools = download.tools_dir] {
        return install_ffmpeg_archive(part, digest, tools);
      });
  // Stopped while the installation runs on: its answer is dropped and the
  // complete cache stays for the next call.
  if (!installed) return std::unexpected(std::string(ffmpeg_download_cancelled));
  if (!*installed) return std::unexpected(std::string(ffmpeg_task_failed_prefix) + installed->error());
  // A file the installation refused is never resumed, so the cache goes
  // whatever it answered.
  if (auto removed = app_update::remove_cache_files(paths); !removed) return std::unexpected(removed.error());
  return std::move(**installed);
}

CommandResult<FfmpegStatus> download_ffmpeg_job() {
  if (auto cleared = storage::save_ffmpeg_path_setting(std::nullopt); !cleared) return std::unexpected(cleared.error());
  return build_ffmpeg_status();
}

}  // namespace zuvi::ffmpeg
