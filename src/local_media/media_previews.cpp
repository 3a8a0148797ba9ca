/*
 * Turns a path from the page into either a real path that the asset scope allows or the file's raw
 * bytes. Both functions start with the same path resolver and pass its error on unchanged; later
 * failures become one text naming what went wrong.
 */
#include "local_media/media_previews.hpp"

#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "outputs/media_mapping.hpp"
#include "platform/files.hpp"
#include "projects/item_names.hpp"
#include "projects/path_resolvers.hpp"
#include "projects/path_text.hpp"

namespace zuvi::local_media {

using projects::display_text;

CommandResult<std::string> resolve_media_preview_path(const projects::WorkflowFileRoots& roots, std::string_view path,
                                                      const AllowAssetFile& allow) {
  ZUVI_TRY(media, projects::resolve_media_path(roots, path));
  // Links are resolved before the kind is checked, so the check, the scope entry and the answer
  // all concern one path, and a link's own name cannot decide for its target.
  auto canonical = platform::canonical(*media);
  if (!canonical) {
    return std::unexpected("Failed to resolve '" + display_text(*media) + "': " + core::os_error_text(canonical.error()));
  }
  if (!outputs::is_preview_media_kind(projects::media_kind_for_path(*canonical))) {
    return std::unexpected("Unsupported local media preview file type.");
  }
  // Comes last, so a file of a refused kind never reaches the scope.
  if (auto allowed = allow(*canonical); !allowed) {
    return std::unexpected("Failed to allow local media preview: " + allowed.error());
  }
  return display_text(*canonical);
}

CommandResult<std::string> read_media_preview_bytes(const projects::WorkflowFileRoots& roots, std::string_view path) {
  ZUVI_TRY(media, projects::resolve_media_path(roots, path));
  auto bytes = platform::read_regular_file(*media);
  if (!bytes) {
    // Replaced by a folder, a FIFO or a device since the check: never read.
    if (bytes.error().not_regular || bytes.error().error == EISDIR) {
      return std::unexpected("Media path '" + display_text(*media) + "' is not a file.");
    }
    return std::unexpected("Failed to read '" + display_text(*media) + "': " + core::os_error_text(bytes.error().error));
  }
  // Moved out of the result, because returning the dereferenced value would copy the whole file
  // content.
  return std::move(*bytes);
}

}  // namespace zuvi::local_media
