/*
 * Inflates a gzip stream between two descriptors through two fixed buffers, each round refilling,
 * decoding and writing until zlib reports the member's end. Output is written before the trailer
 * at the end is checked, so after an error `out` may already hold part of the data and the caller
 * must discard it.
 */
#include "file_helpers/gzip.hpp"

#include <zlib.h>

#include <array>
#include <new>

#include "core/os_error.hpp"
#include "platform/files.hpp"

namespace zuvi::file_helpers {

namespace {

constexpr std::size_t kReadBuffer = 32768;
constexpr std::size_t kWritePiece = 8192;
// Window bits 15 plus 16: a gzip wrapper only, never a bare zlib stream.
constexpr int kGzipOnly = 15 + 16;

class Inflater {
 public:
  Inflater() {
    // Throwing here skips the destructor, so inflateEnd runs only on a stream that was set up.
    if (inflateInit2(&stream, kGzipOnly) != Z_OK) throw std::bad_alloc();
  }
  ~Inflater() { inflateEnd(&stream); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  z_stream stream{};
};

std::string decoder_text(const z_stream& stream, int code) {
  if (stream.msg != nullptr) return stream.msg;
  if (code == Z_MEM_ERROR) return "out of memory";
  return "corrupt gzip stream";
}

}  // namespace

std::expected<void, std::string> gunzip(int in, int out) {
  Inflater inflater;
  z_stream& stream = inflater.stream;
  std::array<unsigned char, kReadBuffer> input{};
  std::array<unsigned char, kWritePiece> output{};
  for (;;) {
    // Input is refilled only once used up, as one buffer of it can fill the output many times.
    if (stream.avail_in == 0) {
      auto got = platform::read_some(in, input.data(), input.size());
      if (!got) return std::unexpected(core::os_error_text(got.error()));
      // The member has not ended: the file was cut short.
      if (*got == 0) return std::unexpected(std::string("unexpected end of file"));
      stream.next_in = input.data();
      stream.avail_in = static_cast<uInt>(*got);
    }
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int code = inflate(&stream, Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress was possible this round; the next one brings fresh input
    // or output space.
    if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
      return std::unexpected(decoder_text(stream, code));
    }
    const std::size_t produced = output.size() - stream.avail_out;
    if (produced > 0) {
      if (auto written = platform::write_all(out, output.data(), produced); !written) {
        return std::unexpected(core::os_error_text(written.error()));
      }
    }
    if (code == Z_STREAM_END) return {};
  }
}

}  // namespace zuvi::file_helpers
