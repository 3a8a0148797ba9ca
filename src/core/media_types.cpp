/*
 * Maps a file name or slash-separated path to a MIME type by its last extension, ignoring ASCII
 * case. Whatever the table does not know is answered as application/octet-stream, so the result is
 * never empty.
 */
#include "core/media_types.hpp"

#include <utility>

#include "core/text.hpp"

namespace zuvi::core {

std::string_view content_type_for_name(std::string_view name) {
  // Extensions stand without their dot. The views refer to string literals, so a returned type
  // stays valid after the call.
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      // the page
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"wasm", "application/wasm"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      // pictures
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"bmp", "image/bmp"},
      {"avif", "image/avif"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      // video
      {"mp4", "video/mp4"},
      {"m4v", "video/mp4"},
      {"webm", "video/webm"},
      {"mov", "video/quicktime"},
      {"mkv", "video/x-matroska"},
      {"avi", "video/x-msvideo"},
      // audio
      {"m4a", "audio/mp4"},
      {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},
      {"oga", "audio/ogg"},
      {"opus", "audio/ogg"},
      {"flac", "audio/flac"},
      {"aac", "audio/aac"},
      // texts
      {"txt", "text/plain; charset=utf-8"},
      {"md", "text/markdown; charset=utf-8"},
      {"srt", "text/plain; charset=utf-8"},
      {"vtt", "text/vtt; charset=utf-8"},
      {"csv", "text/csv; charset=utf-8"},
  };
  // Directories go first, so that a dot in one is not taken for an extension: "v1.2/readme" is
  // looked up as "readme" and has none.
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A name whose only dot leads it, such as ".png", counts as having no extension.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  // Only the part after the last dot counts: "clip.mp4.txt" is text. A trailing dot leaves an
  // empty extension, which matches no entry.
  const std::string_view extension = name.substr(dot + 1);
  for (const auto& [known, type] : types) {
    if (equals_ignoring_ascii_case(extension, known)) return type;
  }
  return "application/octet-stream";
}

}  // namespace zuvi::core
