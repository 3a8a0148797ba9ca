/*
 * Pushes a growing file towards the disk while it is written: wrote() counts bytes and, once a
 * stretch is full, passes its end to a thread started on first need, which syncs.
 */
#include "output_download/write_back.hpp"

#include "platform/files.hpp"

namespace zuvi::output_download {

WriteBack::~WriteBack() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
  }
  asked_.notify_one();
}

void WriteBack::wrote(std::size_t count) {
  written_ += count;
  if (written_ - started_ < write_back_stretch_bytes) return;
  if (!thread_.joinable()) {
    auto own = platform::reopen_descriptor(fd_);
    if (!own) {
      // No descriptor of its own to be had: start it here rather than not at all.
      platform::start_write_back(fd_, started_, written_ - started_);
      started_ = written_;
      return;
    }
    // Set before the thread starts, which reads it without the lock.
    own_fd_ = std::move(*own);
    thread_ = std::jthread([this] { sync_until_done(); });
  }
  {
    const std::lock_guard lock(mutex_);
    asked_end_ = written_;
  }
  asked_.notify_one();
  started_ = written_;
}

void WriteBack::sync_until_done() {
  std::uint64_t done = 0;
  while (true) {
    std::uint64_t end = 0;
    {
      std::unique_lock lock(mutex_);
      asked_.wait(lock, [&] { return ended_ || asked_end_ > done; });
      // Ending wins over a stretch still waiting, which is not synced here.
      if (ended_) return;
      end = asked_end_;
    }
    platform::sync_data_ahead(own_fd_.get());
    // Stretches announced during the sync lie beyond this end and share one further round.
    done = end;
  }
}

}  // namespace zuvi::output_download
