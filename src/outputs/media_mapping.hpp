#pragma once

// Two small mappings that other parts reuse: the content type of an output
// file by its extension, and the extension given to a remote clip medium
// that is downloaded for a render.

#include <optional>
#include <string>
#include <string_view>

namespace zuvi::outputs {

// The content type of a picture, video or audio file by the path's extension
// (ASCII case ignored); "application/octet-stream" for everything else,
// texts and documents included: the page types what it uploads by this.
std::string_view mime_type_for_extension(std::string_view path);

// The extension, without the dot, for a clip medium fetched from `url`: the
// URL path's own picture or video extension, else one from the content type,
// else "mp4" for the kind "video" (exactly) and "png" for any other kind.
std::string extension_for_clip_media(std::string_view url, std::optional<std::string_view> content_type,
                                     std::string_view kind);

}  // namespace zuvi::outputs
