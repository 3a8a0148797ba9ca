/*
 * Reads a Content-Type header value: one function filters out unprintable values, the other picks
 * a file extension for a picture.
 */
#include "output_download/media_type.hpp"

#include <utility>

#include "core/text.hpp"

namespace zuvi::output_download {

namespace {

// The media type without its parameters: the text before the first ';', or
// the whole text. Not trimmed.
std::optional<std::string_view> media_type_essence(std::optional<std::string_view> content_type) {
  if (!content_type) return std::nullopt;
  return content_type->substr(0, content_type->find(';'));
}

}  // namespace

// All or nothing: a value that fails the test counts as absent and is not cleaned up.
std::optional<std::string_view> visible_content_type(std::optional<std::string_view> value) {
  if (!value || !core::is_visible_ascii(*value)) return std::nullopt;
  return value;
}

std::string_view picture_extension(std::optional<std::string_view> content_type) {
  static constexpr std::pair<std::string_view, std::string_view> pictures[] = {
      {"image/gif", "gif"}, {"image/bmp", "bmp"}, {"image/jpeg", "jpg"}, {"image/webp", "webp"}, {"image/avif", "avif"},
  };
  const auto essence = media_type_essence(content_type);
  if (!essence) return "png";
  // Trimming matters when a space precedes the semicolon: "image/jpeg ; q=1" is cut to "image/jpeg
  // " and matches only once trimmed, giving "jpg".
  const std::string_view trimmed = core::trim_text(*essence);
  for (const auto& [type, extension] : pictures) {
    if (trimmed == type) return extension;
  }
  // Reached by image/png and by every type not in the table.
  return "png";
}

}  // namespace zuvi::output_download
