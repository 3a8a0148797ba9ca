#include "outputs/output_replies.hpp"

#include <span>

namespace zuvi::outputs {

void write_json(core::JsonWriter& out, const OutputFileBytes& value) {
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
