#pragma once

// Small text helpers shared by every subsystem: ASCII case for protocol
// words, header names and file extensions, trimming of blanks, bytes
// written as hexadecimal digits, and the comparison of secrets.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zuvi::core {

// The text with 'A'-'Z' turned into 'a'-'z'; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// Whether every byte is an ASCII letter or digit (so the empty text is), as
// file extensions kept in generated names must be.
bool is_ascii_alphanumeric(std::string_view text);

// Whether every byte is a TAB or lies in 0x20..0x7E: an HTTP header value
// that can be taken as text.
bool is_visible_ascii(std::string_view text);

// Equality that ignores ASCII letter case only.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Of a final name: the text after the last '.', unless that '.' is the first
// character. A name ending in '.' has the empty extension.
std::optional<std::string_view> name_extension(std::string_view name);
// Whether the name's extension is `extension`, ASCII case ignored.
bool has_extension(std::string_view name, std::string_view extension);

// Whether the character has the Unicode White_Space property.
bool is_white_space(char32_t c);

// Equality whose time depends on the lengths only, never on where the texts
// differ: for comparing secrets a peer sends.
bool constant_time_equal(std::string_view a, std::string_view b);

// Leading and trailing Unicode White_Space removed (space, tab, line breaks,
// no-break and ideographic spaces, ...). Invalid UTF-8 stops the trim.
std::string_view trim_text(std::string_view text);

// Two lower-case hexadecimal digits per byte, in order (digests, secrets).
std::string hex_lower(std::span<const std::uint8_t> bytes);

}  // namespace zuvi::core
