#pragma once

// Decoding of gzip files (one member: header, deflate data, then the CRC-32
// and length trailer, both checked), streamed between two descriptors so
// that neither side is ever held whole in memory.

#include <expected>
#include <string>

namespace zuvi::file_helpers {

// Reads the compressed file from `in` and writes what it holds to `out`,
// until the member's end; bytes after it are not read. The error is a
// display text: the system's for a read or write failure, the decoder's for
// a damaged or truncated file.
std::expected<void, std::string> gunzip(int in, int out);

}  // namespace zuvi::file_helpers
