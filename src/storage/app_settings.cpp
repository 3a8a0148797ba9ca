#include "storage/app_settings.hpp"

#include <mutex>

#include "core/propagate.hpp"
#include "file_helpers/atomic_write.hpp"
#include "core/os_error.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"

namespace zuvi::storage {

namespace {

std::mutex& settings_lock() {
  static std::mutex lock;
  return lock;
}

std::string quoted(const std::filesystem::path& path) { return "'" + core::display_text(path.native()) + "'"; }

}  // namespace

CommandResult<std::filesystem::path> settings_file_path() {
  auto folder = platform::app_data_dir();
  if (!folder) return std::unexpected("Failed to resolve app settings directory: " + folder.error());
  return *folder / settings_file_name;
}

CommandResult<AppSettings> load_app_settings() {
  ZUVI_TRY(path, settings_file_path());
  if (!platform::status(*path)) return default_app_settings();

  auto text = platform::read_regular_file(*path);
  if (!text) {
    const platform::OpenFailure failure = text.error();
    return std::unexpected(
        "Failed to read " + quoted(*path) + ": " +
        (failure.not_regular ? std::string("not a regular file") : core::os_error_text(failure.error)));
  }
  if (core::first_invalid_utf8(*text)) {
    return std::unexpected("Failed to read " + quoted(*path) + ": stream did not contain valid UTF-8");
  }
  auto settings = parse_app_settings(*text);
  if (!settings) return std::unexpected("Failed to parse " + quoted(*path) + ": " + settings.error());
  return std::move(*settings);
}

CommandResult<void> save_app_settings(const AppSettings& settings) {
  ZUVI_TRY(path, settings_file_path());
  const std::filesystem::path folder = path->parent_path();
  if (auto created = platform::make_directories(folder); !created) {
    return std::unexpected("Failed to create " + quoted(folder) + ": " + core::os_error_text(created.error()));
  }
  auto bytes = serialize_app_settings(settings);
  if (!bytes) return std::unexpected("Failed to serialize app settings: " + bytes.error());
  // A temporary file moved into place: a write that fails half-way must not
  // leave a truncated file, which every reader would take for the defaults
  // and the next save would then make permanent. The file is the user's: one
  // they have linked elsewhere (a dotfiles folder) stays linked.
  const file_helpers::AtomicWriteOptions users_own{.final_link = platform::FinalLink::follow};
  if (auto written = file_helpers::write_file_atomically(*path, *bytes, users_own); !written) {
    return std::unexpected("Failed to write " + quoted(*path) + ": " + core::os_error_text(written.error()));
  }
  return {};
}

CommandResult<AppSettings> change_app_settings(const std::function<void(AppSettings&)>& change) {
  std::lock_guard lock(settings_lock());
  // A file that is there but cannot be read or parsed is left exactly as it
  // is: saving the defaults plus this change over it would silently throw
  // away the user's folders, limit and anything else it held.
  ZUVI_TRY(settings, load_app_settings());
  change(*settings);
  ZUVI_CHECK(save_app_settings(*settings));
  return std::move(*settings);
}

std::optional<std::string> load_ffmpeg_path() {
  auto settings = load_app_settings();
  if (!settings) return std::nullopt;
  return std::move(settings->ffmpeg_path);
}

CommandResult<void> save_ffmpeg_path_setting(const std::optional<std::string>& path) {
  ZUVI_TRY(saved, change_app_settings([&path](AppSettings& settings) { settings.ffmpeg_path = path; }));
  return {};
}

}  // namespace zuvi::storage
