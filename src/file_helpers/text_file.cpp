#include "file_helpers/text_file.hpp"

#include <cerrno>
#include <filesystem>
#include <string>

#include "core/os_error.hpp"
#include "core/text.hpp"
#include "file_helpers/atomic_write.hpp"
#include "platform/files.hpp"

namespace zuvi::file_helpers {

namespace {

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

}  // namespace

CommandResult<void> write_text_file(std::string_view path, std::string_view content) {
  const std::string trimmed(core::trim_text(path));
  if (trimmed.empty()) return std::unexpected("File path is empty.");
  // Cut at the NUL, the path would name another file (and its folders would be made).
  if (platform::holds_nul(trimmed)) {
    return std::unexpected("Failed to write '" + trimmed + "': " + core::os_error_text(EINVAL));
  }
  if (trimmed.front() != '/') return std::unexpected("File path must be absolute.");
  const std::string target = named_target(trimmed);
  if (target.empty()) return std::unexpected("File path must include a file name.");

  const std::filesystem::path file(target);
  const std::filesystem::path parent = file.parent_path();
  if (auto made = platform::make_directories(parent); !made) {
    return std::unexpected("Failed to create '" + parent.string() + "': " + core::os_error_text(made.error()));
  }
  if (auto written = write_file_atomically(file, content, {.final_link = final_link_for_chosen_path(file)});
      !written) {
    return std::unexpected("Failed to write '" + trimmed + "': " + core::os_error_text(written.error()));
  }
  return {};
}

}  // namespace zuvi::file_helpers
