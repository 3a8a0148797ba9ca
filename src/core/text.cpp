/*
 * Implements byte-level ASCII tests and conversions, hex output, and a trim that works on whole
 * UTF-8 characters. Nothing here consults the locale. The functions that return views point into
 * the caller's text, which must outlive them.
 */
#include "core/text.hpp"

#include "core/utf8.hpp"

namespace zuvi::core {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The start of the character that ends right before `end`.
std::size_t previous_start(std::string_view text, std::size_t end) {
  // Needs end > 0. The walk back over continuation bytes stops after four bytes, the longest UTF-8
  // character.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Differences are gathered with OR and judged after the loop; an early exit would reveal the
  // position of the first mismatch.
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

bool is_ascii_alphanumeric(std::string_view text) {
  for (const char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool is_visible_ascii(std::string_view text) {
  for (const char ch : text) {
    // As unsigned, bytes from 0x80 up fail the upper bound whether or not char is signed.
    const auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<std::string_view> name_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // Only a dot at index 0 is excluded, and slashes are not looked at: "a.b/c" would give "b/c", so
  // pass a name without its folders.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool has_extension(std::string_view name, std::string_view extension) {
  const auto found = name_extension(name);
  return found && equals_ignoring_ascii_case(*found, extension);
}

std::string_view trim_text(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 0;
    const char32_t c = decode_utf8_at(text, begin, length);
    if (c == invalid_utf8 || !is_white_space(c)) break;
    begin += length;
  }
  // If everything was blank, begin already equals the size, the second loop does not run and the
  // result is empty.
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previous_start(text, end);
    std::size_t length = 0;
    const char32_t c = decode_utf8_at(text, start, length);
    // The decoded character must end exactly at end. For a space followed by a stray 0x80, the
    // walk back lands on the space, whose length 1 falls short of the 2 bytes, so the trim stops
    // and keeps both.
    if (c == invalid_utf8 || start + length != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 0x0F]);
  }
  return hex;
}

}  // namespace zuvi::core
