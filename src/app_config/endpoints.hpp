#pragma once

#include <string>

namespace zuvi::app_config {

// The addresses of the deployment this build talks to. The build settles
// them; ZUVI_API_BASE, ZUVI_UPDATE_BASE and ZUVI_FFMPEG_BASE point a running
// application elsewhere. Trailing slashes are dropped.
std::string api_base();
std::string web_base();
std::string update_base();
std::string ffmpeg_base();

// The update verifying key of the build; in builds with test hooks
// ZUVI_UPDATE_PUBKEY replaces it (set and empty: no key).
std::string update_public_key();

}  // namespace zuvi::app_config
