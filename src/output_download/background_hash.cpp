#include "output_download/background_hash.hpp"

#include <algorithm>
#include <cstring>

namespace zuvi::output_download {

namespace {

// Hashed at a time, so that the writer gets room back while a large
// stretch is still being hashed.
constexpr std::size_t hash_step_bytes = std::size_t{1} << 20;

}  // namespace

BackgroundHash::BackgroundHash(std::size_t capacity_bytes)
    : ring_(std::max<std::size_t>(capacity_bytes, 1)), thread_([this] { hash_until_done(); }) {}

BackgroundHash::~BackgroundHash() {
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    dropped_ = true;
  }
  arrived_.notify_one();
}

void BackgroundHash::add(std::span<const char> bytes) {
  const std::size_t capacity = ring_.size();
  while (!bytes.empty()) {
    std::size_t at = 0;
    std::size_t count = 0;
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [&] { return waiting_ < capacity; });
      at = (first_ + waiting_) % capacity;
      count = std::min({bytes.size(), capacity - waiting_, capacity - at});
    }
    // The stretch past the waiting bytes is the writer's alone until it is
    // counted as waiting.
    std::memcpy(ring_.data() + at, bytes.data(), count);
    {
      const std::lock_guard lock(mutex_);
      waiting_ += count;
      peak_ = std::max(peak_, waiting_);
    }
    arrived_.notify_one();
    bytes = bytes.subspan(count);
  }
}

void BackgroundHash::hash_until_done() {
  const std::size_t capacity = ring_.size();
  while (true) {
    std::size_t at = 0;
    std::size_t count = 0;
    {
      std::unique_lock lock(mutex_);
      arrived_.wait(lock, [&] { return waiting_ > 0 || ended_; });
      if (dropped_ || waiting_ == 0) return;
      at = first_;
      count = std::min({waiting_, capacity - at, hash_step_bytes});
    }
    hash_.update(ring_.data() + at, count);
    {
      const std::lock_guard lock(mutex_);
      first_ = (first_ + count) % capacity;
      waiting_ -= count;
    }
    room_.notify_one();
  }
}

std::string BackgroundHash::finish_hex() {
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
  }
  arrived_.notify_one();
  thread_.join();
  return hash_.finish_hex();
}

std::size_t BackgroundHash::peak_waiting_bytes() {
  const std::lock_guard lock(mutex_);
  return peak_;
}

}  // namespace zuvi::output_download
