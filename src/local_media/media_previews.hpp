#pragma once

// Two ways for the page to preview a local media file: allow exactly that
// file in the asset scope and answer its real path, or answer its bytes.
//
//   resolve_media_preview_path  (async)  path -> real path text (allowed)
//   read_media_preview_bytes    (async)  path -> raw bytes

#include <string>
#include <string_view>

#include "core/command_error.hpp"
#include "local_media/allow_asset_file.hpp"
#include "projects/workflow_file_roots.hpp"

namespace zuvi::local_media {

// The real path (links resolved) of a picture, video, audio or text file,
// allowed in the asset scope under that path.
CommandResult<std::string> resolve_media_preview_path(const projects::WorkflowFileRoots& roots, std::string_view path,
                                                      const AllowAssetFile& allow);

// The whole content of any media file the resolver accepts; the scope is
// not touched.
CommandResult<std::string> read_media_preview_bytes(const projects::WorkflowFileRoots& roots, std::string_view path);

}  // namespace zuvi::local_media
