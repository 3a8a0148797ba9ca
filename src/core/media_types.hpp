#pragma once

#include <string_view>

namespace zuvi::core {

// The one table of content types: the type of a file name (or a path: only
// its last component counts) by its extension, compared without regard to
// case; "application/octet-stream" when unknown or absent (a leading dot
// starts a hidden name, not an extension). Texts name their charset. The
// page resolver and the media server each add their own security headers.
std::string_view content_type_for_name(std::string_view name);

}  // namespace zuvi::core
