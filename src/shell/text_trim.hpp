#pragma once

#include <cstdint>
#include <string_view>

namespace zuvi::shell {

// Strips leading and trailing characters with the Unicode White_Space
// property (ASCII blanks, NEL, NBSP, the U+2000 spaces, line and paragraph
// separators, ideographic space...); characters inside stay.
std::string_view trim_unicode_whitespace(std::string_view text);

bool is_unicode_whitespace(char32_t code_point);

// Calls `visit(code_point)` for each code point of UTF-8 `text`; a byte that
// starts no valid sequence is passed as itself (0x80..0xFF), so callers see
// every byte accounted for.
template <class Visit>
void for_each_code_point(std::string_view text, Visit&& visit);

}  // namespace zuvi::shell

#include "shell/text_trim_impl.hpp"
