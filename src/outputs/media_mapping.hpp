#pragma once

// Small mappings that other parts reuse: which media kinds are shown as
// outputs, the content type of an output file by its extension, and the
// extension given to a remote clip medium that is downloaded for a render.

#include <optional>
#include <string>
#include <string_view>

namespace zuvi::outputs {

// Whether a kind of projects::media_kind_for_path is a picture, video, audio
// or text: the files that are listed as outputs and that the page previews.
bool is_preview_media_kind(std::string_view kind);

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
