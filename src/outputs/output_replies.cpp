/*
 * Writes a file's content record either as JSON alone or as raw bytes with a short JSON tail.
 */
#include "outputs/output_replies.hpp"

#include <span>

namespace zuvi::outputs {

void write_json(core::JsonWriter& out, const OutputFileBytes& value) {
  // Viewed as unsigned, so a byte 0xFF is written as 255, not -1.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(value.bytes.data()),
                                            value.bytes.size());
  out.begin_object()
      .member("name", value.name)
      .key("bytes")
      .byte_array(bytes)
      .member("contentType", value.content_type)
      .member("sizeBytes", value.size_bytes)
      .end_object();
}

}  // namespace zuvi::outputs

namespace zuvi::outputs {

std::string framed_file_bytes(OutputFileBytes value) {
  core::JsonWriter record;
  record.begin_object()
      .member("name", value.name)
      .member("contentType", value.content_type)
      .member("sizeBytes", value.size_bytes)
      .end_object();
  // Moving keeps the spare capacity read_whole reserved (1024 bytes), so a tail that fits is
  // appended in place.
  std::string framed = std::move(value.bytes);
  framed += '\n';
  framed += record.take();
  return framed;
}

}  // namespace zuvi::outputs
