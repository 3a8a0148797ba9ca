#pragma once

// Reply records of the output commands and their JSON writers, in the key
// order the page decodes.

#include <cstdint>
#include <string>

#include "core/json_writer.hpp"

namespace zuvi::outputs {

// A file's bytes for the page: `bytes` holds the raw content, written as an
// array of numbers.
struct OutputFileBytes {
  std::string name;
  std::string bytes;
  std::string content_type;
  std::uint64_t size_bytes = 0;
};

void write_json(core::JsonWriter& out, const OutputFileBytes& value);

}  // namespace zuvi::outputs
