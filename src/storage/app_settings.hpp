#pragma once

// The settings file on disk: where it lives, how it is read (leniently, by
// every caller) and saved, and the one lock under which a caller changes it.
//
// Nothing is kept in memory: each operation reads the file again. A save
// replaces the file atomically, so a reader sees the old or the new document,
// never a truncated one. Changes made in this process are serialised: a
// storage update and an FFmpeg path save cannot undo each other.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/command_error.hpp"
#include "storage/settings_document.hpp"

namespace zuvi::storage {

inline constexpr std::string_view settings_file_name = "settings.json";

// settings.json in the application's roaming data folder, or
// "Failed to resolve app settings directory: {0}".
CommandResult<std::filesystem::path> settings_file_path();

// No file (or nothing that can be examined at the path): the defaults,
// without an error and without creating anything. Otherwise
// "Failed to read '{0}': {1}" (a folder, FIFO or device at the path, text
// that is not UTF-8) or "Failed to parse '{0}': {1}". Callers that must go
// on use the defaults in place of an error.
CommandResult<AppSettings> load_app_settings();

// Creates the folder when missing ("Failed to create '{0}': {1}"), then
// replaces the file with the written form ("Failed to serialize app
// settings: {0}", "Failed to write '{0}': {1}"); a failed save leaves the
// previous file as it was.
CommandResult<void> save_app_settings(const AppSettings& settings);

// Loads, lets `change` edit the settings and saves them, all under the
// process's settings lock. Answers what was saved. No file yet: the change
// goes onto the defaults and the file is created. A file that cannot be read
// or parsed is never overwritten: the load's error (which names the file) is
// answered and the file stays byte for byte as it was.
CommandResult<AppSettings> change_app_settings(const std::function<void(AppSettings&)>& change);

// For the FFmpeg tool management: the chosen FFmpeg path, none when unset
// or when the file cannot be used.
std::optional<std::string> load_ffmpeg_path();

// Stores `path` (none removes the member) exactly as given; every other
// member, `schemaVersion` included, is written back as it was read. The
// errors are those of `change_app_settings`.
CommandResult<void> save_ffmpeg_path_setting(const std::optional<std::string>& path);

}  // namespace zuvi::storage
