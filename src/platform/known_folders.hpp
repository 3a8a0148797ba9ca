#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zuvi::platform {

// The application's identifier: the name of its own folder below each of the
// per-user base folders.
inline constexpr std::string_view app_identifier = "studio.zuvi.desktop";

enum class KnownFolder {
  home,          // $HOME, else the account's home folder
  config,        // $XDG_CONFIG_HOME, else ~/.config
  data,          // $XDG_DATA_HOME, else ~/.local/share
  cache,         // $XDG_CACHE_HOME, else ~/.cache
  documents,     // XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents
  temp,          // $TMPDIR, else /tmp
  downloads,     // XDG_DOWNLOAD_DIR, else ~/Downloads
  desktop,       // XDG_DESKTOP_DIR, else ~/Desktop
  pictures,      // XDG_PICTURES_DIR, else ~/Pictures
  videos,        // XDG_VIDEOS_DIR, else ~/Videos
  music,         // XDG_MUSIC_DIR, else ~/Music
  public_share,  // XDG_PUBLICSHARE_DIR, else ~/Public
  templates,     // XDG_TEMPLATES_DIR, else ~/Templates
  app_config,    // <config>/studio.zuvi.desktop: settings, the session
  app_data,      // <data>/studio.zuvi.desktop: managed FFmpeg, update cache
  app_cache,     // <cache>/studio.zuvi.desktop: the default media cache
};

// The folder's absolute path as the environment names it now (it may not
// exist yet; nothing is created or canonicalised). XDG variables that are
// empty or not absolute are ignored, as the XDG rules say. Fails only when
// the home folder cannot be determined and the folder depends on it; the
// error is a sentence for the callers' messages.
std::expected<std::filesystem::path, std::string> known_folder(KnownFolder folder);

// The application's roaming data folder (settings, session, default cache
// parent): the app's folder below the XDG config folder.
std::expected<std::filesystem::path, std::string> app_data_dir();

// The user's documents folder.
std::expected<std::filesystem::path, std::string> documents_dir();

// The temporary folder of the current user; it does not fail.
std::filesystem::path temp_dir();

// The running executable's file, or the errno of reading /proc/self/exe.
std::expected<std::filesystem::path, int> executable_file();

// The folder that holds the running executable (its resources lie beside
// it), or the errno of reading /proc/self/exe.
std::expected<std::filesystem::path, int> resource_dir();

}  // namespace zuvi::platform
