#include "ffmpeg/commands.hpp"

#include "core/propagate.hpp"
#include "ffmpeg/ffmpeg_location.hpp"
#include "ffmpeg/managed_download.hpp"
#include "ffmpeg/managed_install.hpp"
#include "ffmpeg/media_probe.hpp"
#include "ffmpeg/path_setting.hpp"

namespace zuvi::ffmpeg {

void write_json(core::JsonWriter& out, const MediaProbeResult& value) {
  out.begin_object().key("durationSeconds");
  if (value.duration_seconds) {
    out.number(*value.duration_seconds);  // not finite: null
  } else {
    out.null();
  }
  out.end_object();
}

std::optional<FfmpegDownloadSlot::Registration> FfmpegDownloadSlot::try_register(std::stop_source download) {
  std::lock_guard lock(mutex_);
  if (download_) return std::nullopt;
  download_ = std::move(download);
  return std::optional<Registration>(std::in_place, *this, ++generation_);
}

bool FfmpegDownloadSlot::cancel() {
  std::lock_guard lock(mutex_);
  if (!download_) return false;
  download_->request_stop();
  return true;
}

bool FfmpegDownloadSlot::busy() const {
  std::lock_guard lock(mutex_);
  return download_.has_value();
}

void FfmpegDownloadSlot::release(std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  if (generation == generation_) download_.reset();
}

FfmpegDownloadSlot& ffmpeg_download_task() {
  static FfmpegDownloadSlot slot;
  return slot;
}

namespace commands {

namespace {

// One progress call of the FFmpeg download as the fraction the page shows.
void report_ffmpeg_download_progress(const core::ProgressChannel& channel, std::uint64_t received,
                                     std::optional<std::uint64_t> total) {
  channel.send_fraction(ffmpeg_download_fraction(received, total));
}

// The media probe's blocking job: the duration, or none, as the probe's reply.
CommandOutcome probe_media_job(const projects::WorkflowFileRoots& roots, const std::string& path) {
  ZUVI_TRY(duration, probe_media_file(roots, path));
  return reply_value(MediaProbeResult{*duration});
}

}  // namespace

CommandOutcome cancel_ffmpeg_download(CommandRun&) {
  ffmpeg_download_task().cancel();
  return reply_none();
}

// The download runs here, on this command's blocking thread; the
// installation is a job of its own, so that a cancel stops the wait for it
// while it runs to its end.
CommandOutcome download_ffmpeg(CommandRun& run, core::ProgressChannel on_progress) {
  const auto tools = ffmpeg_tools_dir();
  if (!tools) return std::unexpected(ffmpeg_download_failed_message("no data folder"));
  // A second call never takes the slot, the cache lock or the cache from
  // the running one, which its cancel command keeps reaching.
  std::optional registration = ffmpeg_download_task().try_register(run.stop_source());
  if (!registration) return std::unexpected(std::string(ffmpeg_download_busy));

  FfmpegDownload download;
  download.tools_dir = *tools;
  download.client = ffmpeg_download_client();
  download.url = ffmpeg_download_url();
  download.digest = ffmpeg_download_sha256();
  download.on_progress = [&on_progress](std::uint64_t received, std::optional<std::uint64_t> total) {
    report_ffmpeg_download_progress(on_progress, received, total);
  };
  download.stop = run.stop_token();
  download.run_install = [&run](std::function<CommandResult<void>()> install) {
    return run.run_detached(std::move(install));
  };
  ZUVI_CHECK(run_ffmpeg_download(download));
  registration.reset();

  // The download is over: a cancel from now on has nothing to stop.
  return run.run_blocking_past_stop([] { return to_outcome(download_ffmpeg_job()); });
}

CommandOutcome probe_media(CommandRun& run, const projects::WorkflowFileRoots& roots, std::string path) {
  return run.run_blocking([&] { return probe_media_job(roots, path); });
}

CommandOutcome set_ffmpeg_path(CommandRun& run, std::optional<std::string> path) {
  return run.run_blocking([&] { return to_outcome(set_ffmpeg_path_job(path)); });
}

CommandOutcome ffmpeg_status(CommandRun& run) {
  return run.run_blocking([]() -> CommandOutcome { return reply_value(build_ffmpeg_status()); });
}

}  // namespace commands

}  // namespace zuvi::ffmpeg
