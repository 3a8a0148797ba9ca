#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>

namespace zuvi::ffmpeg {

// The process-wide slot holding the running FFmpeg download's stop source,
// so that a synchronous command can cancel it while it runs on the runtime.
class FfmpegDownloadSlot {
 public:
  // Occupies the slot for as long as it lives.
  class Registration {
   public:
    Registration(FfmpegDownloadSlot& slot, std::uint64_t generation) : slot_(&slot), generation_(generation) {}
    Registration(Registration&& other) noexcept : slot_(other.slot_), generation_(other.generation_) {
      other.slot_ = nullptr;
    }
    Registration& operator=(Registration&&) = delete;
    ~Registration() {
      if (slot_ != nullptr) slot_->release(generation_);
    }

   private:
    FfmpegDownloadSlot* slot_;
    std::uint64_t generation_;
  };

  // Registers the running download's stop source (its command's
  // `stop_source()`); nothing when one is registered already (the caller
  // answers that a download is busy).
  std::optional<Registration> try_register(std::stop_source download);
  // Asks the registered download to stop, if any; true when there was one.
  bool cancel();
  [[nodiscard]] bool busy() const;

 private:
  void release(std::uint64_t generation);

  mutable std::mutex mutex_;
  std::optional<std::stop_source> download_;
  std::uint64_t generation_ = 0;
};

// The one slot of the process.
FfmpegDownloadSlot& ffmpeg_download_task();

}  // namespace zuvi::ffmpeg
