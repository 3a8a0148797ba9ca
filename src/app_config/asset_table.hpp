#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zuvi::app_config {

// One embedded front-end file: its path below the front-end folder (leading
// '/', '/' separators) and one complete Brotli stream of its bytes.
struct EmbeddedAsset {
  std::string_view path;
  std::span<const std::uint8_t> compressed;
};

// Read-only table of embedded files, sorted by path.
struct AssetTable {
  std::span<const EmbeddedAsset> entries;

  // The decompressed bytes of one entry; nothing when the key is absent or
  // its stream is damaged. Each call decompresses anew.
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  [[nodiscard]] const EmbeddedAsset* find(std::string_view key) const;
};

// The table compiled from the front-end build (defined by generated code).
AssetTable embedded_front_end();

struct ResolvedAsset {
  std::string key;  // the entry that answered, e.g. "/index.html"
  std::vector<std::uint8_t> bytes;
  std::string content_type;
};

// Answers a request path of the app scheme: one trailing '/' dropped,
// percent-decoded, then the path itself, path + ".html", path + "/index.html",
// else the page. Nothing only when the table has no "/index.html".
std::optional<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view url_path);

}  // namespace zuvi::app_config
