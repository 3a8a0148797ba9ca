#pragma once

// Reply records of the output commands and their JSON writers, in the key
// order the page decodes.

#include <cstdint>
#include <string>

#include "core/json_writer.hpp"

namespace zuvi::outputs {

// A file's bytes for the page: `bytes` holds the raw content.
struct OutputFileBytes {
  std::string name;
  std::string bytes;
  std::string content_type;
  std::uint64_t size_bytes = 0;
};

// The record as JSON, `bytes` written as an array of numbers.
void write_json(core::JsonWriter& out, const OutputFileBytes& value);

// The record as it crosses to the page, where the bridge turns it back into
// the same record: the raw bytes, a line feed, then the other members as one
// line of compact JSON ({"name","contentType","sizeBytes"}). Compact JSON
// holds no raw line feed, so the last one in the reply ends the bytes. A
// file's bytes never travel as JSON numbers (three to four characters a
// byte); the content is not copied when `bytes` has room for the tail.
std::string framed_file_bytes(OutputFileBytes value);

}  // namespace zuvi::outputs
