#pragma once

// Starts the disk writing the file's bytes while more of them arrive, a
// stretch at a time, so that the sync that makes a download durable at its
// end finds little left to write. The sync stays the caller's.

#include <cstddef>
#include <cstdint>

namespace zuvi::output_download {

inline constexpr std::uint64_t write_back_stretch_bytes = std::uint64_t{8} << 20;

class WriteBack {
 public:
  explicit WriteBack(int fd) : fd_(fd) {}
  // `count` more bytes were written at the end of the file.
  void wrote(std::size_t count);
  // The bytes before this offset were handed to the disk to write.
  [[nodiscard]] std::uint64_t started_bytes() const { return started_; }

 private:
  int fd_;
  std::uint64_t written_ = 0;
  std::uint64_t started_ = 0;  // the bytes before this are on their way to the disk
};

}  // namespace zuvi::output_download
