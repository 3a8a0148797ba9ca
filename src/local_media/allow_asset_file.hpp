#pragma once

#include <expected>
#include <functional>
#include <string>

namespace zuvi::local_media {

// Lets the asset server serve one more file; the error says why it could not.
using AllowAssetFile = std::function<std::expected<void, std::string>(const std::string& path)>;

}  // namespace zuvi::local_media
