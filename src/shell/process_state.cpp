/*
 * Holds two process-wide states, each a function-local static built on first use. A download
 * occupies its slot through try_register, cancel signals it from another thread, and the
 * Registration's destructor empties it, with one mutex guarding each step.
 */
#include "shell/ffmpeg_download_slot.hpp"
#include "shell/timeline_render_state.hpp"

namespace zuvi::shell {

TimelineRenderState& timeline_render_state() {
  static TimelineRenderState state;
  return state;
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
  // Only asks: the slot stays busy until the Registration goes, so a repeated cancel still answers
  // true.
  download_->request_stop();
  return true;
}

bool FfmpegDownloadSlot::busy() const {
  std::lock_guard lock(mutex_);
  return download_.has_value();
}

void FfmpegDownloadSlot::release(std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  // A Registration from an earlier generation must not empty a slot that a later download holds.
  if (generation == generation_) download_.reset();
}

FfmpegDownloadSlot& ffmpeg_download_task() {
  static FfmpegDownloadSlot slot;
  return slot;
}

}  // namespace zuvi::shell
