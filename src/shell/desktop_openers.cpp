/*
 * Hands web addresses and files to the desktop and writes text files for the user. Input that is
 * checked here is trimmed first and refused with a readable message before anything reaches the
 * platform or the disk. Failures of the platform calls are wrapped in a sentence that says what
 * was being attempted, and an empty result means success.
 */
#include "shell/desktop_openers.hpp"

#include <cerrno>
#include <string>

#include "core/atomic_write.hpp"
#include "core/os_error.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"
#include "platform/openers.hpp"
#include "projects/path_text.hpp"

namespace zuvi::shell {

namespace {

// Counted in bytes after trimming, not in characters; exactly 4096 still passes.
constexpr std::size_t kMaxUrlBytes = 4096;

// Control characters, and bytes that are not UTF-8, make no address.
bool has_control_character(std::string_view text) {
  // Checked first so that the loop below decodes only well-formed text.
  if (!core::is_valid_utf8(text)) return true;
  for (const char32_t c : projects::code_points(text)) {
    // Compares code points, not bytes: U+0085 is refused, while "Å", whose second UTF-8 byte is
    // also 0x85, passes.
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

// The target named by an absolute path, with trailing separators and "."
// components dropped; empty when the path names no file (a root, or a ".."
// at its end).
std::string named_target(std::string_view path) {
  // For "/a/b/./" the passes give "/a/b/.", "/a/b/" and then "/a/b". Only the end is tidied; a "."
  // in the middle stays.
  std::string target(path);
  while (true) {
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    if (target.ends_with("/.")) {
      // Removes just the dot; the slash it leaves goes in the next pass, unless it is the root
      // itself.
      target.resize(target.size() - 1);
      continue;
    }
    break;
  }
  const auto slash = target.find_last_of('/');
  const std::string_view last = std::string_view(target).substr(slash + 1);
  // "/." shrinks to "/" and has an empty last part, and "/a/.." ends in "..", so both give an
  // empty result.
  if (last.empty() || last == "." || last == "..") return {};
  return target;
}

}  // namespace

CommandResult<void> open_external_url(std::string_view url) {
  const std::string_view trimmed = core::trim_text(url);
  if (trimmed.empty()) return std::unexpected("URL is required.");
  if (trimmed.size() > kMaxUrlBytes || has_control_character(trimmed)) return std::unexpected("URL is not valid.");
  if (!starts_with_http_scheme(trimmed)) return std::unexpected("Only http and https URLs can be opened.");
  if (auto opened = platform::open_with_default_handler(trimmed); !opened) {
    return std::unexpected("Failed to open URL: " + opened.error());
  }
  return {};
}

CommandResult<void> write_text_file(std::string_view path, std::string_view content) {
  const std::string trimmed(core::trim_text(path));
  if (trimmed.empty()) return std::unexpected("File path is empty.");
  // Cut at the NUL, the path would name another file (and its folders would be made).
  if (platform::holds_nul(trimmed)) {
    return std::unexpected("Failed to write '" + trimmed + "': " + core::os_error_text(EINVAL));
  }
  // front() needs a non-empty string, which the check above ensures.
  if (trimmed.front() != '/') return std::unexpected("File path must be absolute.");
  const std::string target = named_target(trimmed);
  if (target.empty()) return std::unexpected("File path must include a file name.");

  const std::filesystem::path file(target);
  const std::filesystem::path parent = file.parent_path();
  // Missing parent folders are made before the write, and they stay if the write then fails.
  if (auto made = platform::make_directories(parent); !made) {
    return std::unexpected("Failed to create '" + parent.string() + "': " + core::os_error_text(made.error()));
  }
  if (auto written = core::write_file_atomically(file, content); !written) {
    // Names the path as the caller gave it, trimmed but not tidied.
    return std::unexpected("Failed to write '" + trimmed + "': " + core::os_error_text(written.error()));
  }
  return {};
}

CommandResult<void> reveal_in_explorer(const std::filesystem::path& path) {
  const std::filesystem::path target = projects::canonical_or_unchanged(path.native());
  // The message shows the resolved target, which can differ from the path passed in.
  if (auto shown = platform::reveal_in_file_manager(target); !shown) {
    return std::unexpected("Failed to reveal '" + target.string() + "': " + shown.error());
  }
  return {};
}

CommandResult<void> open_with_default_application(const std::filesystem::path& path) {
  const std::filesystem::path target = projects::canonical_or_unchanged(path.native());
  // The same platform call opens web addresses, so the path is turned into a file URI first.
  if (auto opened = platform::open_with_default_handler(platform::file_uri(target)); !opened) {
    return std::unexpected("Failed to open '" + target.string() + "': " + opened.error());
  }
  return {};
}

}  // namespace zuvi::shell
