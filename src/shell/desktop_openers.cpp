#include "shell/desktop_openers.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "core/atomic_write.hpp"
#include "core/os_error.hpp"
#include "platform/openers.hpp"
#include "shell/text_trim.hpp"

namespace zuvi::shell {

namespace {

constexpr std::size_t kMaxUrlBytes = 4096;

bool has_control_character(std::string_view text) {
  bool found = false;
  for_each_code_point(text, [&](char32_t c) {
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) found = true;
  });
  return found;
}

bool starts_with_http_scheme(std::string_view url) {
  const auto lower_prefix = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return lower_prefix("https://") || lower_prefix("http://");
}

// The target named by an absolute path, with trailing separators and "."
// components dropped; empty when the path names no file (a root, or a ".."
// at its end).
std::string named_target(std::string_view path) {
  std::string target(path);
  while (true) {
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    if (target.ends_with("/.")) {
      target.resize(target.size() - 1);
      continue;
    }
    break;
  }
  const auto slash = target.find_last_of('/');
  const std::string_view last = std::string_view(target).substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return {};
  return target;
}

// mkdir -p that reports the errno of the step that failed.
int create_folders(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    if (const int error = create_folders(folder.parent_path()); error != 0) return error;
  }
  if (::mkdir(folder.c_str(), 0777) == 0) return 0;
  const int error = errno;
  if (error == EEXIST && ::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  return error;
}

std::filesystem::path canonical_or_given(const std::filesystem::path& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

}  // namespace

CommandResult<void> open_external_url(std::string_view url) {
  const std::string_view trimmed = trim_unicode_whitespace(url);
  if (trimmed.empty()) return std::unexpected("URL is required.");
  if (trimmed.size() > kMaxUrlBytes || has_control_character(trimmed)) return std::unexpected("URL is not valid.");
  if (!starts_with_http_scheme(trimmed)) return std::unexpected("Only http and https URLs can be opened.");
  if (auto opened = platform::open_with_default_handler(trimmed); !opened) {
    return std::unexpected("Failed to open URL: " + opened.error());
  }
  return {};
}

CommandResult<void> write_text_file(std::string_view path, std::string_view content) {
  const std::string trimmed(trim_unicode_whitespace(path));
  if (trimmed.empty()) return std::unexpected("File path is empty.");
  if (trimmed.front() != '/') return std::unexpected("File path must be absolute.");
  const std::string target = named_target(trimmed);
  if (target.empty()) return std::unexpected("File path must include a file name.");

  const std::filesystem::path file(target);
  const std::filesystem::path parent = file.parent_path();
  if (const int error = create_folders(parent); error != 0) {
    return std::unexpected("Failed to create '" + parent.string() + "': " + core::os_error_text(error));
  }
  if (auto written = core::write_file_atomically(file, content); !written) {
    return std::unexpected("Failed to write '" + trimmed + "': " + core::os_error_text(written.error()));
  }
  return {};
}

CommandResult<void> reveal_in_explorer(const std::filesystem::path& path) {
  const std::filesystem::path target = canonical_or_given(path);
  if (auto shown = platform::reveal_in_file_manager(target); !shown) {
    return std::unexpected("Failed to reveal '" + target.string() + "': " + shown.error());
  }
  return {};
}

CommandResult<void> open_with_default_application(const std::filesystem::path& path) {
  const std::filesystem::path target = canonical_or_given(path);
  if (auto opened = platform::open_with_default_handler(platform::file_uri(target)); !opened) {
    return std::unexpected("Failed to open '" + target.string() + "': " + opened.error());
  }
  return {};
}

}  // namespace zuvi::shell
