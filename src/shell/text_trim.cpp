/*
 * Trims a UTF-8 view from both ends: one loop walks forward a code point at a time, then a second
 * walks backward and stops at the latest where the first did, so text made only of blanks gives an
 * empty view. The result points into the caller's bytes and copies nothing.
 */
#include "shell/text_trim.hpp"

namespace zuvi::shell {

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 1;
    const char32_t c = detail::decode_utf8_at(text, begin, length);
    if (!is_unicode_whitespace(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t length = 1;
    const char32_t c = detail::decode_utf8_at(text, start, length);
    // The decoded length must reach `end` exactly. For a space followed by a stray 0x80, the step
    // back lands on the space, whose length 1 falls short of `end`, so both bytes stay.
    if (start + length != end || !is_unicode_whitespace(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace zuvi::shell
