#pragma once

// Strict UTF-8: overlong forms, surrogates and values above U+10FFFF are
// invalid. One decoder serves validation, display repair and JSON output so
// that every part of the application agrees on what valid text is.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zuvi::core {

inline constexpr char32_t invalid_utf8 = 0xFFFFFFFF;

// Decodes the character at `text[pos]` (pos < size). `length` becomes the
// number of bytes it takes; for an invalid sequence the answer is
// `invalid_utf8` and `length` the bytes of its maximal invalid prefix (at
// least 1), so that a repair puts one U+FFFD per broken character.
inline char32_t decode_utf8_at(std::string_view text, std::size_t pos, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t needed = 0;
  char32_t value = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return invalid_utf8;
  }
  for (std::size_t i = 1; i <= needed; ++i) {
    if (pos + i >= text.size()) return invalid_utf8;
    const unsigned char next = byte(pos + i);
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xBF;
    if (next < lo || next > hi) return invalid_utf8;
    value = (value << 6) | (next & 0x3F);
    length = i + 1;
  }
  return value;
}

// Offset of the first byte that starts no valid character; none for valid text.
inline std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = 1;
    if (decode_utf8_at(text, pos, length) == invalid_utf8) return pos;
    pos += length;
  }
  return std::nullopt;
}

inline bool is_valid_utf8(std::string_view text) { return !first_invalid_utf8(text); }

// The one repair rule: each invalid sequence (its maximal invalid prefix, as
// decode_utf8_at measures it) becomes one U+FFFD. For texts shown to people
// (messages, names, ids) and for JSON, which must be valid UTF-8.
std::string display_text(std::string_view bytes);

// The characters of the text, each invalid UTF-8 sequence as U+FFFD.
std::u32string code_points(std::string_view text);

// The longest prefix of `text` with at most `max_chars` characters and at
// most `max_bytes` bytes, never cut inside a valid character (an invalid byte
// counts as one character).
std::string_view cut_text(std::string_view text, std::size_t max_chars, std::size_t max_bytes);

}  // namespace zuvi::core
