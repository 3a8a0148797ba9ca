/*
 * These functions turn a media kind, a path or a remote medium's URL into the kind test, content
 * type or extension used elsewhere. They keep no state and work on text alone, opening no file.
 * The clip extension comes from two tables tried in turn, the URL's and then the content type's,
 * so an answer is always given.
 */
#include "outputs/media_mapping.hpp"

#include <utility>

#include "core/media_types.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "projects/item_names.hpp"
#include "projects/path_text.hpp"

namespace zuvi::outputs {

bool is_preview_media_kind(std::string_view kind) {
  return kind == "image" || kind == "video" || kind == "audio" || kind == "text";
}

std::string_view mime_type_for_extension(std::string_view path) {
  // Built on the application's one table of content types, narrowed to the
  // media kinds: a text or an unknown file travels as plain bytes.
  const std::string kind = projects::media_kind_for_path(path);
  if (kind != "image" && kind != "video" && kind != "audio") return "application/octet-stream";
  return core::content_type_for_name(path);
}

std::string extension_for_clip_media(std::string_view url, std::optional<std::string_view> content_type,
                                     std::string_view kind) {
  static constexpr std::pair<std::string_view, std::string_view> by_url[] = {
      {"png", "png"}, {"jpg", "jpg"},   {"jpeg", "jpg"}, {"gif", "gif"},
      {"webp", "webp"}, {"mp4", "mp4"}, {"mov", "mov"},  {"webm", "webm"},
  };
  static constexpr std::pair<std::string_view, std::string_view> by_type[] = {
      {"image/jpeg", "jpg"},      {"image/webp", "webp"}, {"image/gif", "gif"}, {"image/", "png"},
      {"video/quicktime", "mov"}, {"video/webm", "webm"}, {"video/", "mp4"},
  };

  if (const auto path = core::url_path(url)) {
    const auto name = projects::portable_final_name(*path);
    const auto extension = name ? projects::name_extension(*name) : std::nullopt;
    // An extension outside the table, such as `php`, is not an error: control falls through to the
    // content type. `Photo.JPEG` is lowered to `jpeg` and gives `jpg`.
    if (extension && projects::is_valid_utf8(*extension)) {
      const std::string lower = core::ascii_lower(*extension);
      for (const auto& [known, result] : by_url) {
        if (lower == known) return std::string(result);
      }
    }
  }
  const std::string type = core::ascii_lower(content_type.value_or(""));
  // The first fragment found wins, so `image/` and `video/` must stay behind their specific types:
  // `image/webp` gives `webp`, while `image/bmp` reaches `image/` and gives `png`.
  for (const auto& [fragment, result] : by_type) {
    if (type.find(fragment) != std::string::npos) return std::string(result);
  }
  return kind == "video" ? "mp4" : "png";
}

}  // namespace zuvi::outputs
