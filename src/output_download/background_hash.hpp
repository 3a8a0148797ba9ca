#pragma once

// SHA-256 of a body that is being received, computed on a thread of its own
// so that hashing does not hold up receiving and writing. The bytes wait in a
// ring of fixed size: when it is full, `add` waits for the hash to catch up,
// so memory stays the same whatever the body's size.
//
// The ring is also where the body gathers into large spans: the small pieces
// a transfer delivers are copied in once, and each full span is handed to the
// hash and to the caller's span handler (the file write) in one go, so the
// writes and the hash thread's wake-ups come a span at a time, not a piece
// at a time.

#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "core/sha256.hpp"

namespace zuvi::output_download {

inline constexpr std::size_t default_hash_queue_bytes = std::size_t{8} << 20;
// Spans of 256 KiB cost the least per byte written: smaller ones pay a
// system call more often, and from 512 KiB up the kernel fills the page cache
// in large blocks, which at times took twenty times as long.
inline constexpr std::size_t default_hash_span_bytes = std::size_t{256} << 10;

class BackgroundHash {
 public:
  // Takes each span of the body once, in order, while the hash reads the
  // same bytes; an errno value stops the body there.
  using SpanHandler = std::function<std::expected<void, int>(std::span<const char>)>;

  // A span is at most `span_bytes` and never more than the ring holds.
  explicit BackgroundHash(std::size_t capacity_bytes = default_hash_queue_bytes, SpanHandler on_span = {},
                          std::size_t span_bytes = default_hash_span_bytes);
  BackgroundHash(const BackgroundHash&) = delete;
  BackgroundHash& operator=(const BackgroundHash&) = delete;
  // Stops the hash thread, dropping what waits.
  ~BackgroundHash();

  // Copies the bytes into the ring, waiting for room as needed; hands over
  // each span that fills. The span handler's error, if any.
  std::expected<void, int> add(std::span<const char> bytes);
  // Hands over the bytes of a span not yet full (the body's end).
  std::expected<void, int> flush();
  // Hands over what is left, waits for every byte added to be hashed; the
  // digest as 64 lower-case hexadecimal digits. Call once, after the last
  // add; an error of the last span's handler is not seen here (call flush
  // first to have it).
  std::string finish_hex();

  // The most bytes that ever waited at once: never above the capacity.
  [[nodiscard]] std::size_t peak_waiting_bytes();

 private:
  void hash_until_done();
  std::expected<void, int> hand_over();

  const std::size_t capacity_;
  const std::size_t span_bytes_;
  const std::unique_ptr<char[]> ring_;
  const SpanHandler on_span_;
  std::mutex mutex_;
  std::condition_variable room_;     // the hash freed part of the ring
  std::condition_variable arrived_;  // bytes were handed over, or the end came
  std::size_t first_ = 0;            // where the bytes handed to the hash begin
  std::size_t waiting_ = 0;          // handed to the hash, not yet hashed
  std::size_t filled_ = 0;           // after those: copied in, not yet handed over (the adder's alone)
  std::size_t peak_ = 0;
  bool ended_ = false;    // no more bytes come
  bool dropped_ = false;  // what waits is not wanted
  core::Sha256 hash_;     // used by the hash thread alone until it ends
  std::jthread thread_;   // last: started once the members above exist
};

}  // namespace zuvi::output_download
