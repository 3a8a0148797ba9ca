/*
 * Feeds a file to the hash piece by piece, so memory use does not grow with its size.
 */
#include "file_helpers/file_digest.hpp"

#include <cerrno>

#include "core/sha256.hpp"
#include "platform/files.hpp"

namespace zuvi::file_helpers {

std::expected<std::string, int> sha256_file_hex(const std::filesystem::path& path) {
  core::Sha256 hash;
  auto read = platform::read_file_in_pieces(path, 8192, [&](std::string_view piece) { hash.update(piece); });
  // A refused non-regular file is reported as EINVAL.
  if (!read) return std::unexpected(read.error().not_regular ? EINVAL : read.error().error);
  return hash.finish_hex();
}

}  // namespace zuvi::file_helpers
