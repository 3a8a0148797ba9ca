/*
 * Builds the fixed configuration the application starts from: identity, one window, the asset
 * scope, updater settings, the default icon and the command grants. build_app_context fills an
 * AppContext field by field and leaves the table of files as its caller passed it. The update
 * address is stored with its placeholders still in it, and resolved_endpoint fills them in on a
 * copy when asked. The base address is read while the context is built, so a later change of the
 * environment does not reach it.
 */
#include "app_config/app_context.hpp"

#include <utility>

#include "app_config/endpoints.hpp"
#include "build_settings.hpp"

namespace zuvi::app_config {

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains the pattern is not
  // expanded again. `from` must not be empty, because an empty pattern matches at every position
  // and the loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string UpdaterSettings::resolved_endpoint() const {
  std::string url = endpoint;
  // With target "linux" and arch "x86_64" the path ends in "/updates/linux/x86_64/" plus the
  // version.
  replace_all(url, "{{target}}", target);
  replace_all(url, "{{arch}}", arch);
  replace_all(url, "{{current_version}}", build_settings::version);
  return url;
}

std::array<std::uint8_t, 16 * 16 * 4> default_window_icon() {
  // A gold "Z" on a graphite tile with softened corners.
  static constexpr const char* rows[16] = {
      "..############..", ".##############.", "################", "###GGGGGGGGGG###",
      "###GGGGGGGGGG###", "##########GG####", "#########GG#####", "########GG######",
      "#######GG#######", "######GG########", "#####GG#########", "####GG##########",
      "###GGGGGGGGGG###", "###GGGGGGGGGG###", ".##############.", "..############..",
  };
  std::array<std::uint8_t, 16 * 16 * 4> pixels{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Row by row, four bytes a pixel: x = 3, y = 3 starts at byte (3 * 16 + 3) * 4 = 204.
      std::uint8_t* p = &pixels[static_cast<std::size_t>((y * 16 + x) * 4)];
      switch (rows[y][x]) {
        case 'G': p[0] = 0xd8; p[1] = 0xb0; p[2] = 0x5a; break;
        case '#': p[0] = 0x2a; p[1] = 0x2a; p[2] = 0x2e; break;
        default: p[0] = 0x3a; p[1] = 0x3a; p[2] = 0x3f; break;  // corner shade
      }
      p[3] = 0xff;  // every pixel opaque
    }
  }
  return pixels;
}

AppContext build_app_context(AssetTable assets) {
  AppContext context;
  context.identity = {"ZUVI Studio", "zuvi-studio", build_settings::version, "studio.zuvi.desktop"};
  context.package = {"ZUVI Studio", build_settings::version, "", "", "zuvi-studio-desktop"};

  WindowSettings main;
  // CapabilityTable::allows compares against this very label; under another one each command of
  // the page would be refused.
  main.label = "main";
  main.url = "index.html";
  main.title = "ZUVI Studio";
  main.width = 1440;
  main.height = 960;
  main.min_width = 960;
  main.min_height = 640;
  main.decorations = false;
  main.resizable = true;
  main.drag_drop_enabled = false;
  main.zoom_hotkeys_enabled = false;
  main.incognito = false;
  context.windows.push_back(std::move(main));

  context.asset_scope_allow = {
      {"$HOME/**/*", ScopeBase::home},
      {"$APPDATA/**/*", ScopeBase::app_config},
      {"$APPCACHE/**/*", ScopeBase::app_data},
      {"$CACHE/**/*", ScopeBase::data_home},
      // The default cache folder lives under the XDG cache folder on Linux.
      {"$APPLOCALCACHE/**/*", ScopeBase::app_cache},
  };
  // Whoever holds the server's secret must not read the web view's own
  // storage, where the sign-in lives.
  context.asset_scope_deny = {
      {"$APPCACHE/webview/**", ScopeBase::app_data, std::string(webview_storage_folder)},
      {"$APPLOCALCACHE/webview/**", ScopeBase::app_cache, std::string(webview_storage_folder)},
  };

  context.dev_url = "http://127.0.0.1:1430/";
  context.front_end_dist = "../dist";

  context.updater.endpoint =
      update_base() + "/api/studio/updates/{{target}}/{{arch}}/{{current_version}}";
  context.updater.target = "linux";
  context.updater.arch = "x86_64";
  context.updater.install_mode = "passive";
  context.updater.public_key = update_public_key();

  context.default_icon_rgba = default_window_icon();
  context.capabilities = CapabilityTable::standard();
  // The table is a span, so this copies a view and the entries must outlive the context.
  context.assets = assets;
  return context;
}

AppContext build_app_context_shim(AssetTable assets) { return build_app_context(assets); }

}  // namespace zuvi::app_config
