#pragma once

// The storage settings as the application uses and shows them: stored
// values resolved with the default folders filled in, the checks of an
// update, the cache limit's normalisation, and the two commands.
//
//   get_app_storage_settings     (sync)                -> ResolvedStorageSettings
//   update_app_storage_settings  (sync)  update        -> ResolvedStorageSettings

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/command_error.hpp"
#include "core/json_writer.hpp"
#include "storage/settings_document.hpp"

namespace zuvi::storage {

inline constexpr std::uint64_t bytes_per_gib = 1073741824;

// The `update` argument of `update_app_storage_settings`; every member is required.
struct StorageSettingsUpdate {
  std::string default_workflow_dir;
  std::string output_mode;
  std::string cache_dir;
  std::string temp_dir;
  double cache_limit_gb = 0;
};

// The folders keep their bytes; text for people is made only in the reply.
struct ResolvedStorageSettings {
  std::filesystem::path default_workflow_dir;
  std::string output_mode{workflow_sidecar_mode};
  std::filesystem::path cache_dir;
  std::filesystem::path temp_dir;
  double cache_limit_gb = 1.0;  // normalised
  std::filesystem::path settings_path;
};

// What other native parts use: the folders new workflows and the media
// cache go to, and the cache limit in bytes (fraction dropped).
struct EffectiveStorage {
  std::filesystem::path workflow_dir;
  std::filesystem::path cache_dir;
  std::uint64_t cache_limit_bytes = bytes_per_gib;
};

// Not a finite number: 1.0; else rounded to one decimal (halves away from
// zero) and kept between 0.1 and 10000.0.
double normalize_cache_limit_gb(double gigabytes);

// <documents>/ZUVI Studio/Workflows, or "Failed to resolve documents directory: {0}".
CommandResult<std::filesystem::path> default_workflow_dir();
// The application's cache folder, or "Failed to resolve app cache directory: {0}".
CommandResult<std::filesystem::path> default_cache_dir();
// <temporary folder>/ZUVI Studio.
std::filesystem::path default_temp_dir();

// The trimmed text of an absolute folder (one that begins with '/'), or
// "{label} is empty." / "{label} must be an absolute path.". The folder
// need not exist and is not created.
CommandResult<std::string> validate_folder_setting(std::string_view text, std::string_view label);
// "workflowSidecar" (after trimming, letter case counts), or "Unsupported output storage mode.".
CommandResult<std::string> validate_output_mode(std::string_view text);

// Stored values resolved: a blank or missing folder becomes its default, an
// unsupported output mode is replaced silently, the limit is normalised.
CommandResult<ResolvedStorageSettings> resolve_storage_settings(const StorageSettings& stored);

// The effective storage of the settings file (the defaults when it cannot be used).
CommandResult<EffectiveStorage> load_effective_storage();

CommandResult<ResolvedStorageSettings> get_app_storage_settings();

// Checks the update (the first failing check answers; nothing is written),
// then stores the trimmed folders, the mode and the normalised limit with
// `schemaVersion` "2.0" under the settings lock, keeping the FFmpeg path.
CommandResult<ResolvedStorageSettings> update_app_storage_settings(const StorageSettingsUpdate& update);

// {defaultWorkflowDir, outputMode, cacheDir, tempDir, cacheLimitGb, settingsPath}
void write_json(core::JsonWriter& out, const ResolvedStorageSettings& value);

}  // namespace zuvi::storage
