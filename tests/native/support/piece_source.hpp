#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <expected>
#include <string>
#include <utility>

#include "core/byte_source.hpp"

namespace zuvi::test {

// A body that hands out its bytes in pieces of at most `piece` bytes, as a
// socket does, and then ends, or breaks off with `error_at_end` (an errno
// value) when that is not zero. Counts the reads made of it, so a test can
// tell a body that was never touched.
class PieceSource final : public core::ByteSource {
 public:
  PieceSource(std::string bytes, std::size_t piece, int error_at_end = 0)
      : bytes_(std::move(bytes)), piece_(piece), error_(error_at_end) {}

  std::expected<std::size_t, int> read(char* buffer, std::size_t size) override {
    ++reads_;
    if (offset_ == bytes_.size() && error_ != 0) return std::unexpected(error_);
    const std::size_t count = std::min({size, bytes_.size() - offset_, piece_});
    std::memcpy(buffer, bytes_.data() + offset_, count);
    offset_ += count;
    return count;
  }

  [[nodiscard]] int reads() const { return reads_; }

 private:
  std::string bytes_;
  std::size_t piece_;
  int error_;
  std::size_t offset_ = 0;
  int reads_ = 0;
};

}  // namespace zuvi::test
