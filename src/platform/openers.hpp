#pragma once

#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

namespace zuvi::platform {

// Shows a file or folder selected in the desktop's file manager (the
// FileManager1 D-Bus service; when none shows it, the parent folder opens
// with the default handler). Waits for the file manager's answer and for the
// opener's first seconds, so that a reveal nobody could do fails with the
// reasons: it blocks, and never runs on the main thread. `stop` ends the
// waits early.
std::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& path, std::stop_token stop = {});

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
