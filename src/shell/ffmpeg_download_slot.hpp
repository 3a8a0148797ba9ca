#pragma once

#include <mutex>
#include <optional>

#include "shell/runtime.hpp"

namespace zuvi::shell {

// The slot holding the running FFmpeg download's task, so that a
// synchronous command can cancel it while it runs on the runtime.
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

  // Registers `task` as the running download; nothing when one is registered
  // already (the caller answers that a download is busy).
  std::optional<Registration> try_register(TaskHandle task);
  // Cancels the registered download, if any; true when there was one.
  bool cancel();
  [[nodiscard]] bool busy() const;

 private:
  void release(std::uint64_t generation);

  mutable std::mutex mutex_;
  std::optional<TaskHandle> task_;
  std::uint64_t generation_ = 0;
};

FfmpegDownloadSlot& ffmpeg_download_slot();

}  // namespace zuvi::shell
