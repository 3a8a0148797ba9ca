/*
 * Hands web addresses and files to the desktop's handlers and turns their failures into messages.
 * An address is trimmed, then checked for length, characters and scheme before a handler sees it.
 * A path is made canonical where possible, then revealed as a path or opened as a file URI.
 */
#include "platform/desktop_openers.hpp"

#include <cerrno>
#include <string>
#include <utility>

#include "core/os_error.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"
#include "platform/openers.hpp"

namespace zuvi::platform {

namespace {

constexpr std::size_t kMaxUrlBytes = 4096;

// Control characters, and bytes that are not UTF-8, make no address.
bool has_control_character(std::string_view text) {
  if (!core::is_valid_utf8(text)) return true;
  for (const char32_t c : core::code_points(text)) {
    // Tested on code points, not bytes: U+0085 is caught, while the 0x80 to 0x9F bytes inside
    // ordinary UTF-8 letters are not mistaken for controls.
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

bool starts_with_http_scheme(std::string_view url) {
  const auto lower_prefix = [&](std::string_view prefix) {
    return url.size() >= prefix.size() && core::equals_ignoring_ascii_case(url.substr(0, prefix.size()), prefix);
  };
  return lower_prefix("https://") || lower_prefix("http://");
}

}  // namespace

CommandResult<void> open_external_url(std::string_view url) {
  const std::string_view trimmed = core::trim_text(url);
  if (trimmed.empty()) return std::unexpected("URL is required.");
  // The limit counts bytes after trimming, and exactly 4096 still passes.
  if (trimmed.size() > kMaxUrlBytes || has_control_character(trimmed)) return std::unexpected("URL is not valid.");
  if (!starts_with_http_scheme(trimmed)) return std::unexpected("Only http and https URLs can be opened.");
  if (auto opened = open_with_default_handler(trimmed); !opened) {
    return std::unexpected("Failed to open URL: " + opened.error());
  }
  return {};
}

CommandResult<void> reveal_in_explorer(const std::filesystem::path& path, std::stop_token stop) {
  const std::filesystem::path target = platform::canonical(path).value_or(path.native());
  if (auto shown = reveal_in_file_manager(target, std::move(stop)); !shown) {
    return std::unexpected("Failed to reveal '" + target.string() + "': " + shown.error());
  }
  return {};
}

CommandResult<void> open_with_default_application(const std::filesystem::path& path) {
  const std::filesystem::path target = platform::canonical(path).value_or(path.native());
  if (auto opened = open_with_default_handler(file_uri(target)); !opened) {
    return std::unexpected("Failed to open '" + target.string() + "': " + opened.error());
  }
  return {};
}

}  // namespace zuvi::platform
