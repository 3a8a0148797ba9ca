#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app_config/asset_table.hpp"
#include "app_config/capabilities.hpp"

namespace zuvi::app_config {

struct Identity {
  std::string product_name;
  std::string main_binary_name;
  std::string version;
  std::string identifier;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

struct WindowSettings {
  std::string label;
  std::string url;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool decorations = true;
  bool resizable = true;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = true;
  bool incognito = false;
  bool visible = true;
  bool focus = true;
};

// One pattern of the asset-protocol scope: every file at any depth below the
// folder that `base` names (or its `subfolder`).
enum class ScopeBase { home, app_config, app_data, data_home, app_cache };
struct ScopePattern {
  std::string text;  // the pattern as configured, e.g. "$HOME/**/*"
  ScopeBase base;
  std::string subfolder = {};  // relative to the base folder; empty for the folder itself
};

// The web view keeps its storage (the sign-in among it) in this folder below
// the app's data folder, and its caches in this folder below the app's cache
// folder.
inline constexpr std::string_view webview_storage_folder = "webview";

struct UpdaterSettings {
  std::string endpoint;         // with the three placeholders still in it
  std::string target;           // what the updater puts for {{target}}
  std::string arch;             // ... for {{arch}}
  std::string install_mode;     // "passive"
  std::string public_key;       // base64 of the minisign public-key text
  std::string resolved_endpoint() const;
};

struct AppContext {
  Identity identity;
  PackageInfo package;
  std::vector<WindowSettings> windows;
  std::vector<ScopePattern> asset_scope_allow;
  std::vector<ScopePattern> asset_scope_deny;
  std::string dev_url;
  std::string front_end_dist;
  UpdaterSettings updater;
  std::array<std::uint8_t, 16 * 16 * 4> default_icon_rgba{};
  CapabilityTable capabilities;
  AssetTable assets;
};

// Straight-line construction of the fixed configuration; takes the asset
// table that start-up assembled.
AppContext build_app_context(AssetTable assets);
AppContext build_app_context_shim(AssetTable assets);

// The application's own 16x16 icon as opaque RGBA pixels.
std::array<std::uint8_t, 16 * 16 * 4> default_window_icon();

}  // namespace zuvi::app_config
