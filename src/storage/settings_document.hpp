#pragma once

// settings.json: the document, its reader and its byte-exact written form.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zuvi::storage {

inline constexpr std::string_view settings_schema_version = "2.0";
inline constexpr std::string_view workflow_sidecar_mode = "workflowSidecar";

struct StorageSettings {
  std::optional<std::string> default_workflow_dir;  // none: the default folder
  std::string output_mode{workflow_sidecar_mode};   // any text is kept; only one mode is valid in use
  std::optional<std::string> cache_dir;
  std::optional<std::string> temp_dir;
  double cache_limit_gb = 1.0;  // as stored; normalised only where it is used
};

struct AppSettings {
  std::string schema_version{settings_schema_version};  // kept as read
  StorageSettings storage;
  std::optional<std::string> ffmpeg_path;  // exactly as the FFmpeg tool stored it
};

inline AppSettings default_app_settings() { return AppSettings{}; }

// Reads the document strictly: one object; every member may be missing and
// is then defaulted on its own; unknown members are skipped; a member given
// twice, a value of the wrong type and anything after the object are
// refused. Messages end with the line and column of the fault.
std::expected<AppSettings, std::string> parse_app_settings(std::string_view text);

// The written form: "{" alone on the first line, two spaces per level, the
// members in their fixed order, `ffmpegPath` only when there is one (and then
// last), text outside ASCII written as it is, `cacheLimitGb` in its shortest
// form with ".0" after a whole number, no final line break. Fails only for a
// limit that is not a finite number, which JSON cannot hold.
std::expected<std::string, std::string> serialize_app_settings(const AppSettings& settings);

}  // namespace zuvi::storage
