/*
 * Decodes UTF-8 a code point at a time and has no failure result: malformed input yields one raw
 * byte with length 1. A loop that adds the length therefore moves forward on each pass and ends at
 * the size of the text.
 */
#pragma once

#include <cstddef>
#include <string_view>

namespace zuvi::shell::detail {

// Decodes the UTF-8 sequence at `text[i]`; sets `length` to the bytes it
// takes. An invalid lead or truncated sequence decodes as the single byte.
inline char32_t decode_utf8_at(std::string_view text, std::size_t i, std::size_t& length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // `i` must be below the text's size: the lead is read unchecked, and `left` would wrap around
  // for a larger index.
  const unsigned char lead = byte(i);
  const std::size_t left = text.size() - i;
  const auto continuation = [&](std::size_t k) { return k < text.size() && (byte(k) & 0xC0) == 0x80; };
  length = 1;
  if (lead < 0x80) return lead;
  // Leads 0xC0 and 0xC1 are left out because they could only encode ASCII in two bytes. Example:
  // C2 A0 gives (0x02 << 6) | 0x20 = 0xA0.
  if (lead >= 0xC2 && lead <= 0xDF && left >= 2 && continuation(i + 1)) {
    length = 2;
    return (char32_t(lead & 0x1F) << 6) | (byte(i + 1) & 0x3F);
  }
  if (lead >= 0xE0 && lead <= 0xEF && left >= 3 && continuation(i + 1) && continuation(i + 2)) {
    length = 3;
    return (char32_t(lead & 0x0F) << 12) | (char32_t(byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
  }
  if (lead >= 0xF0 && lead <= 0xF4 && left >= 4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
    length = 4;
    return (char32_t(lead & 0x07) << 18) | (char32_t(byte(i + 1) & 0x3F) << 12) | (char32_t(byte(i + 2) & 0x3F) << 6) |
           (byte(i + 3) & 0x3F);
  }
  return lead;
}

}  // namespace zuvi::shell::detail

namespace zuvi::shell {

template <class Visit>
void for_each_code_point(std::string_view text, Visit&& visit) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length = 1;
    const char32_t code_point = detail::decode_utf8_at(text, i, length);
    visit(code_point);
    i += length;
  }
}

}  // namespace zuvi::shell
