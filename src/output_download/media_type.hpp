#pragma once

// What a response's Content-Type says about the file it carries.

#include <optional>
#include <string_view>

namespace zuvi::output_download {

// A Content-Type value as it may be reported: only when every byte is a TAB
// or lies in 0x20..0x7E; otherwise, as when it is missing, none.
std::optional<std::string_view> visible_content_type(std::optional<std::string_view> value);

// The extension a picture without one is given, from the trimmed essence
// compared exactly: gif, bmp, jpg (image/jpeg), webp, avif, else png.
std::string_view picture_extension(std::optional<std::string_view> content_type);

}  // namespace zuvi::output_download
