#pragma once

// A request body read in order, piece by piece, while the command that takes
// it runs: a large file the page sends is hashed and written as it arrives
// instead of being held whole first.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>

namespace zuvi::core {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` more bytes into `buffer`; zero once the whole body has been
  // read. An errno value when the body breaks off before its end (the peer
  // went away, stalled too long, or the host is shutting down).
  virtual std::expected<std::size_t, int> read(char* buffer, std::size_t size) = 0;
};

// A body that is already in memory.
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::expected<std::size_t, int> read(char* buffer, std::size_t size) override;

 private:
  std::string bytes_;
  std::size_t offset_ = 0;
};

// Everything that is left of `source`, or the errno that broke it off.
std::expected<std::string, int> read_all(ByteSource& source);

}  // namespace zuvi::core
