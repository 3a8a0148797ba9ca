/*
 * Copies a held body out in pieces, and gathers the rest of a source by reading until zero.
 */
#include "core/byte_source.hpp"

#include <algorithm>
#include <cstring>

namespace zuvi::core {

std::expected<std::size_t, int> MemoryByteSource::read(char* buffer, std::size_t size) {
  const std::size_t count = std::min(size, bytes_.size() - offset_);
  if (count > 0) std::memcpy(buffer, bytes_.data() + offset_, count);
  offset_ += count;
  return count;
}

std::expected<std::string, int> read_all(ByteSource& source) {
  std::string out;
  constexpr std::size_t piece = 64 * 1024;
  for (;;) {
    const std::size_t filled = out.size();
    // The source writes straight into the string's new tail; a read of 100 bytes then cuts it to
    // filled + 100.
    out.resize(filled + piece);
    auto read = source.read(out.data() + filled, piece);
    if (!read) return std::unexpected(read.error());
    out.resize(filled + *read);
    if (*read == 0) return out;
  }
}

}  // namespace zuvi::core
