#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/files.hpp"

namespace zuvi::test {

// Holds each session write into one folder as its staged file is made,
// until the test lets that write go: a write on a disk slow enough that a
// reloaded page reads meanwhile. Writes are numbered in the order they are
// held; whatever is still held when the holder goes is let go.
class HeldWrites {
 public:
  explicit HeldWrites(std::filesystem::path folder) {
    std::lock_guard lock(mutex_);
    folder_ = std::move(folder);
    held_ = 0;
    let_go_.assign(8, false);
    platform::set_staging_observer(&hold);
  }
  ~HeldWrites() {
    {
      std::lock_guard lock(mutex_);
      let_go_.assign(8, true);
    }
    changed_.notify_all();
    platform::set_staging_observer(nullptr);
  }
  HeldWrites(const HeldWrites&) = delete;
  HeldWrites& operator=(const HeldWrites&) = delete;

  // Whether `count` writes are held (or were), within a bound.
  [[nodiscard]] bool reached(std::size_t count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return held_ >= count; });
  }
  void let_go(std::size_t index) {
    {
      std::lock_guard lock(mutex_);
      let_go_.at(index) = true;
    }
    changed_.notify_all();
  }

 private:
  static void hold(platform::StagingStep step, const std::filesystem::path& folder) {
    std::unique_lock lock(mutex_);
    if (step != platform::StagingStep::created || folder != folder_) return;
    const std::size_t index = held_++;
    changed_.notify_all();
    changed_.wait(lock, [&] { return index >= let_go_.size() || let_go_[index]; });
  }

  static inline std::mutex mutex_;
  static inline std::condition_variable changed_;
  static inline std::filesystem::path folder_;
  static inline std::size_t held_ = 0;
  static inline std::vector<bool> let_go_;
};

}  // namespace zuvi::test
