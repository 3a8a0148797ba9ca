#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace zuvi::file_helpers {

// The SHA-256 digest of a regular file's content as 64 lower-case
// hexadecimal digits, read in pieces of 8192 bytes, or the errno of the
// failure (a folder, FIFO or device is refused unread).
std::expected<std::string, int> sha256_file_hex(const std::filesystem::path& path);

}  // namespace zuvi::file_helpers
