#pragma once

// SHA-256 of a body that is being received, computed on a thread of its own
// so that hashing does not hold up receiving and writing. The bytes wait in a
// ring of fixed size: when it is full, `add` waits for the hash to catch up,
// so memory stays the same whatever the body's size.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/sha256.hpp"

namespace zuvi::output_download {

inline constexpr std::size_t default_hash_queue_bytes = std::size_t{8} << 20;

class BackgroundHash {
 public:
  explicit BackgroundHash(std::size_t capacity_bytes = default_hash_queue_bytes);
  BackgroundHash(const BackgroundHash&) = delete;
  BackgroundHash& operator=(const BackgroundHash&) = delete;
  // Stops the hash thread, dropping what waits.
  ~BackgroundHash();

  // Copies the bytes into the ring, waiting for room as needed.
  void add(std::span<const char> bytes);
  // Waits for every byte added to be hashed; the digest as 64 lower-case
  // hexadecimal digits. Call once, after the last add.
  std::string finish_hex();

  // The most bytes that ever waited at once: never above the capacity.
  [[nodiscard]] std::size_t peak_waiting_bytes();

 private:
  void hash_until_done();

  std::vector<char> ring_;
  std::mutex mutex_;
  std::condition_variable room_;     // the hash freed part of the ring
  std::condition_variable arrived_;  // bytes were added, or the end came
  std::size_t first_ = 0;            // where the waiting bytes begin
  std::size_t waiting_ = 0;
  std::size_t peak_ = 0;
  bool ended_ = false;    // no more bytes come
  bool dropped_ = false;  // what waits is not wanted
  core::Sha256 hash_;     // used by the hash thread alone until it ends
  std::jthread thread_;   // last: started once the members above exist
};

}  // namespace zuvi::output_download
