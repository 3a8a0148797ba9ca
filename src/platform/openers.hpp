#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zuvi::platform {

// Shows a file or folder selected in the desktop's file manager (the
// FileManager1 D-Bus service; else the parent folder opens with the default
// handler). Never waits for the file manager.
std::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& path);

// Opens a URL or a file URI with the desktop's default handler. Never through
// a shell, never waited for, always reaped.
std::expected<void, std::string> open_with_default_handler(std::string_view uri);

// "file://" URI of an absolute path, percent-encoded.
std::string file_uri(const std::filesystem::path& path);

#ifdef ZUVI_TEST_HOOKS
// Test seam: while set, the openers record their request here instead of
// reaching the desktop. Each entry is "reveal <uri>" or "open <uri>".
struct OpenerRecorder {
  virtual ~OpenerRecorder() = default;
  virtual void record(std::string entry) = 0;
};
void set_opener_recorder(OpenerRecorder* recorder);
#endif

}  // namespace zuvi::platform
