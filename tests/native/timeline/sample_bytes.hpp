#pragma once

// Known audio samples for the waveform tests, as FFmpeg prints them and as a
// fake FFmpeg script can print them again.

#include <cstdint>
#include <string>
#include <vector>

namespace zuvi::test {

// Signed 16-bit little-endian samples.
inline std::string s16le(const std::vector<std::int16_t>& samples) {
  std::string bytes;
  for (const std::int16_t sample : samples) {
    const auto value = static_cast<std::uint16_t>(sample);
    bytes.push_back(static_cast<char>(value & 0xff));
    bytes.push_back(static_cast<char>(value >> 8));
  }
  return bytes;
}

// The bytes as octal escapes for a shell's printf format.
inline std::string printf_escapes(const std::string& bytes) {
  std::string escaped;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    escaped += '\\';
    escaped += static_cast<char>('0' + (byte >> 6));
    escaped += static_cast<char>('0' + ((byte >> 3) & 7));
    escaped += static_cast<char>('0' + (byte & 7));
  }
  return escaped;
}

}  // namespace zuvi::test
