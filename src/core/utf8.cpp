/*
 * Walks text with the shared decoder to repair it, shorten it or split it into code points. Each
 * loop advances by the length the decoder reports, which is at least 1 even for invalid bytes, so
 * it always ends.
 */
#include "core/utf8.hpp"

namespace zuvi::core {

std::string display_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t length = 0;
    if (decode_utf8_at(bytes, pos, length) == invalid_utf8) {
      // These three bytes are U+FFFD in UTF-8, so the result can grow longer than the input.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(pos, length));
    }
    pos += length;
  }
  return out;
}

std::string_view cut_text(std::string_view text, std::size_t max_chars, std::size_t max_bytes) {
  std::size_t pos = 0;
  std::size_t chars = 0;
  while (pos < text.size() && chars < max_chars) {
    std::size_t length = 0;
    decode_utf8_at(text, pos, length);
    // With max_bytes 2, "aé" is cut to "a", because "é" would end at byte 3.
    if (pos + length > max_bytes) break;
    pos += length;
    ++chars;
  }
  return text.substr(0, pos);
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = 0;
    const char32_t c = decode_utf8_at(text, pos, length);
    out.push_back(c == invalid_utf8 ? char32_t{0xFFFD} : c);
    pos += length;
  }
  return out;
}

}  // namespace zuvi::core
