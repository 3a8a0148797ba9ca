#pragma once

// What the window shell's update check keeps of an offered update in the
// window's resource table, and what the install command borrows from it.

#include <optional>
#include <string>
#include <vector>

#include "core/http_client.hpp"

namespace zuvi::app_update {

struct UpdateResource {
  std::string version;
  // The Base64 form of the package's minisign signature text, as the update
  // server gave it.
  std::string signature;
  std::string url;
  // The headers the check was made with; the download sends them too.
  std::vector<core::http::Header> headers;
  std::optional<std::string> proxy;
  bool no_proxy = false;
};

}  // namespace zuvi::app_update
