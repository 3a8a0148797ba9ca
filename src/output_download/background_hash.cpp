#include "output_download/background_hash.hpp"

#include <algorithm>
#include <cstring>

namespace zuvi::output_download {

namespace {

// Hashed at a time, so that the writer gets room back while a large
// stretch is still being hashed.
constexpr std::size_t hash_step_bytes = std::size_t{1} << 20;

}  // namespace

BackgroundHash::BackgroundHash(std::size_t capacity_bytes, SpanHandler on_span, std::size_t span_bytes)
    : capacity_(std::max<std::size_t>(capacity_bytes, 1)),
      span_bytes_(std::clamp<std::size_t>(span_bytes, 1, capacity_)),
      // Left unset: every byte is copied in before anything reads it.
      ring_(std::make_unique_for_overwrite<char[]>(capacity_)),
      on_span_(std::move(on_span)),
      thread_([this] { hash_until_done(); }) {}

BackgroundHash::~BackgroundHash() {
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    dropped_ = true;
  }
  arrived_.notify_one();
}

std::expected<void, int> BackgroundHash::add(std::span<const char> bytes) {
  while (!bytes.empty()) {
    std::size_t at = 0;
    std::size_t count = 0;
    {
      std::unique_lock lock(mutex_);
      if (waiting_ + filled_ == capacity_) {
        // Full, and part of it is still ours: hand that over too, so that
        // the hash goes on with it while we wait for room.
        lock.unlock();
        if (auto handed = hand_over(); !handed) return handed;
        lock.lock();
      }
      room_.wait(lock, [&] { return waiting_ + filled_ < capacity_; });
      at = (first_ + waiting_ + filled_) % capacity_;
      count = std::min({bytes.size(), capacity_ - waiting_ - filled_, capacity_ - at, span_bytes_ - filled_});
    }
    // The stretch past the handed-over bytes is ours alone until it is
    // handed over.
    std::memcpy(ring_.get() + at, bytes.data(), count);
    filled_ += count;
    bytes = bytes.subspan(count);
    {
      const std::lock_guard lock(mutex_);
      peak_ = std::max(peak_, waiting_ + filled_);
    }
    // A span ends when it is full or at the ring's end (spans are contiguous).
    if (filled_ == span_bytes_ || at + count == capacity_) {
      if (auto handed = hand_over(); !handed) return handed;
    }
  }
  return {};
}

std::expected<void, int> BackgroundHash::hand_over() {
  if (filled_ == 0) return {};
  std::size_t at = 0;
  const std::size_t count = filled_;
  {
    const std::lock_guard lock(mutex_);
    at = (first_ + waiting_) % capacity_;
    waiting_ += count;
    filled_ = 0;
  }
  arrived_.notify_one();
  // The hash reads the span while it is written: neither changes it, and
  // the ring reuses it only once both are done with it.
  if (on_span_) return on_span_(std::span<const char>(ring_.get() + at, count));
  return {};
}

std::expected<void, int> BackgroundHash::flush() { return hand_over(); }

void BackgroundHash::hash_until_done() {
  while (true) {
    std::size_t at = 0;
    std::size_t count = 0;
    {
      std::unique_lock lock(mutex_);
      arrived_.wait(lock, [&] { return waiting_ > 0 || ended_; });
      if (dropped_ || waiting_ == 0) return;
      at = first_;
      count = std::min({waiting_, capacity_ - at, hash_step_bytes});
    }
    hash_.update(ring_.get() + at, count);
    {
      const std::lock_guard lock(mutex_);
      first_ = (first_ + count) % capacity_;
      waiting_ -= count;
    }
    room_.notify_one();
  }
}

std::string BackgroundHash::finish_hex() {
  (void)hand_over();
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
