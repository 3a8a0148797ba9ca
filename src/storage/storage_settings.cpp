/*
 * Turns stored settings into usable ones and checks new ones before they are saved. Reading is
 * forgiving: blank folders get defaults, the limit is normalised, and a settings file that cannot
 * be loaded counts as the defaults. Updating is strict: each folder and the mode must pass
 * validation before `change_app_settings` touches the file. Both paths end in
 * `resolve_storage_settings`, so callers get the same resolved form after a query and after an
 * update.
 */
#include "storage/storage_settings.hpp"

#include <cmath>

#include "core/propagate.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"
#include "projects/path_text.hpp"
#include "storage/app_settings.hpp"

namespace zuvi::storage {

namespace {

constexpr std::string_view kProductFolder = "ZUVI Studio";

// The stored folder when it has text after trimming, else none.
std::optional<std::filesystem::path> stored_folder(const std::optional<std::string>& text) {
  // A stored text of blanks only counts as unset, so it leads to the default and not to a folder
  // with a blank name.
  if (!text) return std::nullopt;
  const std::string_view trimmed = core::trim_text(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::filesystem::path(std::string(trimmed));
}

// The stored folder, else the default; the default is asked for only when needed.
CommandResult<std::filesystem::path> stored_or_default(const std::optional<std::string>& text,
                                                       CommandResult<std::filesystem::path> (*fallback)()) {
  if (auto folder = stored_folder(text)) return std::move(*folder);
  return fallback();
}

std::string shown(const std::filesystem::path& path) { return core::display_text(path.native()); }

}  // namespace

// Rounds to one decimal first and clamps to 0.1..10000 afterwards. Examples: 2.34 becomes 23.4,
// then 23, then 2.3; 0.04 rounds to 0 and is raised to 0.1. NaN and the infinities are caught
// first and give 1.0, since NaN would pass both range comparisons.
double normalize_cache_limit_gb(double gigabytes) {
  if (!std::isfinite(gigabytes)) return 1.0;
  const double rounded = std::round(gigabytes * 10.0) / 10.0;
  if (rounded < 0.1) return 0.1;
  if (rounded > 10000.0) return 10000.0;
  return rounded;
}

CommandResult<std::filesystem::path> default_workflow_dir() {
  auto documents = platform::documents_dir();
  if (!documents) return std::unexpected("Failed to resolve documents directory: " + documents.error());
  // Only the path is put together here; the folder is not created.
  return *documents / kProductFolder / "Workflows";
}

CommandResult<std::filesystem::path> default_cache_dir() {
  auto cache = platform::known_folder(platform::KnownFolder::app_cache);
  if (!cache) return std::unexpected("Failed to resolve app cache directory: " + cache.error());
  return std::move(*cache);
}

std::filesystem::path default_temp_dir() { return platform::temp_dir() / kProductFolder; }

// Answers the trimmed text, which is what gets stored. Blank text is tested before the absolute
// check so that it gets its own message. `label` opens each message and names the setting at
// fault.
CommandResult<std::string> validate_folder_setting(std::string_view text, std::string_view label) {
  const std::string_view trimmed = core::trim_text(text);
  if (trimmed.empty()) return std::unexpected(std::string(label) + " is empty.");
  if (!projects::is_absolute_path(trimmed)) return std::unexpected(std::string(label) + " must be an absolute path.");
  // The system would see the path cut at the NUL: another folder than the one stored.
  if (platform::holds_nul(trimmed)) {
    return std::unexpected(std::string(label) + " must not contain a NUL character.");
  }
  return std::string(trimmed);
}

CommandResult<std::string> validate_output_mode(std::string_view text) {
  // Blanks around the mode are accepted, but the constant is returned, so they never reach the
  // file.
  if (core::trim_text(text) != workflow_sidecar_mode) return std::unexpected("Unsupported output storage mode.");
  return std::string(workflow_sidecar_mode);
}

// Fails only when a needed default folder or the settings path cannot be found. With both the
// workflow and cache folders stored, their platform lookups are not made at all.
CommandResult<ResolvedStorageSettings> resolve_storage_settings(const StorageSettings& stored) {
  ResolvedStorageSettings out;
  ZUVI_TRY(workflow_dir, stored_or_default(stored.default_workflow_dir, default_workflow_dir));
  out.default_workflow_dir = std::move(*workflow_dir);
  ZUVI_TRY(cache_dir, stored_or_default(stored.cache_dir, default_cache_dir));
  out.cache_dir = std::move(*cache_dir);
  // `value_or` evaluates the default even when a folder is stored. That is acceptable here because
  // `default_temp_dir` has no error to report, unlike the two defaults above.
  out.temp_dir = stored_folder(stored.temp_dir).value_or(default_temp_dir());
  ZUVI_TRY(settings_path, settings_file_path());
  out.settings_path = std::move(*settings_path);
  // The stored mode is ignored: the file may hold any text, but callers see the one supported
  // mode.
  out.output_mode = std::string(workflow_sidecar_mode);
  out.cache_limit_gb = normalize_cache_limit_gb(stored.cache_limit_gb);
  return out;
}

CommandResult<EffectiveStorage> load_effective_storage() {
  // A load error is dropped here, so an unreadable file does not stop callers that only need
  // folders and a limit.
  const AppSettings settings = load_app_settings().value_or(default_app_settings());
  ZUVI_TRY(resolved, resolve_storage_settings(settings.storage));
  // The cast drops the fraction of a byte. The limit is already within 0.1..10000, so the product
  // is positive and far below what 64 bits hold.
  return EffectiveStorage{
      .workflow_dir = std::move(resolved->default_workflow_dir),
      .cache_dir = std::move(resolved->cache_dir),
      .cache_limit_bytes = static_cast<std::uint64_t>(resolved->cache_limit_gb * static_cast<double>(bytes_per_gib)),
  };
}

CommandResult<ResolvedStorageSettings> get_app_storage_settings() {
  return resolve_storage_settings(load_app_settings().value_or(default_app_settings()).storage);
}

// The first invalid value ends the update with its message, before the file is read or written.
// The limit is the exception: it is never refused, only normalised.
CommandResult<ResolvedStorageSettings> update_app_storage_settings(const StorageSettingsUpdate& update) {
  ZUVI_TRY(workflow_dir, validate_folder_setting(update.default_workflow_dir, "Default workflow folder"));
  ZUVI_TRY(output_mode, validate_output_mode(update.output_mode));
  ZUVI_TRY(cache_dir, validate_folder_setting(update.cache_dir, "Cache folder"));
  ZUVI_TRY(temp_dir, validate_folder_setting(update.temp_dir, "Temp folder"));

  const StorageSettings storage{
      .default_workflow_dir = std::move(*workflow_dir),
      .output_mode = std::move(*output_mode),
      .cache_dir = std::move(*cache_dir),
      .temp_dir = std::move(*temp_dir),
      .cache_limit_gb = normalize_cache_limit_gb(update.cache_limit_gb),
  };
  // The edit runs on settings freshly loaded under the lock and replaces the storage part as a
  // whole. `ffmpeg_path` is left alone, so a path saved earlier survives. The schema version is
  // set to the current one, whatever the file held.
  auto saved = change_app_settings([&storage](AppSettings& settings) {
    settings.schema_version = std::string(settings_schema_version);
    settings.storage = storage;
  });
  if (!saved) return std::unexpected(std::move(saved.error()));
  // Resolves what was actually saved, so the answer matches what a later query would give for the
  // same file.
  return resolve_storage_settings(saved->storage);
}

// Paths go through `shown`, which makes display text of their native form before it is written as
// JSON.
void write_json(core::JsonWriter& out, const ResolvedStorageSettings& value) {
  out.begin_object()
      .member("defaultWorkflowDir", shown(value.default_workflow_dir))
      .member("outputMode", value.output_mode)
      .member("cacheDir", shown(value.cache_dir))
      .member("tempDir", shown(value.temp_dir))
      .member("cacheLimitGb", value.cache_limit_gb)
      .member("settingsPath", shown(value.settings_path))
      .end_object();
}

}  // namespace zuvi::storage
