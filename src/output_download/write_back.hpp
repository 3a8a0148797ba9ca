#pragma once

// Makes the file's bytes durable while more of them arrive, a stretch at a
// time, so that the sync that makes a download durable at its end finds
// little left to write. The sync stays the caller's.
//
// Starting write-back alone is not enough: the bytes then wait in the disk's
// own cache, and the final sync still has to flush all of them (about 160 ms
// for 256 MiB here, whether or not they were written ahead). So each stretch
// is synced, on a thread of its own (made with the first full stretch, over a
// descriptor of its own) so that the writer goes on receiving meanwhile.
// Stretches asked for while a sync runs go together in the next one.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/unique_fd.hpp"

namespace zuvi::output_download {

inline constexpr std::uint64_t write_back_stretch_bytes = std::uint64_t{8} << 20;

class WriteBack {
 public:
  explicit WriteBack(int fd) : fd_(fd) {}
  WriteBack(const WriteBack&) = delete;
  WriteBack& operator=(const WriteBack&) = delete;
  // Drops the stretches not yet synced (the file is synced or given up by
  // then) and waits for the sync under way.
  ~WriteBack();

  // `count` more bytes were written at the end of the file.
  void wrote(std::size_t count);
  // The bytes before this offset were handed over to be synced.
  [[nodiscard]] std::uint64_t started_bytes() const { return started_; }

 private:
  void sync_until_done();

  int fd_;  // the caller's
  std::uint64_t written_ = 0;
  std::uint64_t started_ = 0;  // the bytes before this are on their way to the disk
  std::mutex mutex_;
  std::condition_variable asked_;
  std::uint64_t asked_end_ = 0;  // the thread syncs up to here
  bool ended_ = false;
  platform::UniqueFd own_fd_;  // the thread's, opened afresh: the caller may close theirs at any time
  std::jthread thread_;        // last: uses the members above
};

}  // namespace zuvi::output_download
