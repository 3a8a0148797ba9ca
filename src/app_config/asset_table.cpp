#include "app_config/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace zuvi::app_config {

const EmbeddedAsset* AssetTable::find(std::string_view key) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const EmbeddedAsset& entry, std::string_view k) { return entry.path < k; });
  if (it == entries.end() || it->path != key) return nullptr;
  return &*it;
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  const EmbeddedAsset* entry = find(key);
  if (entry == nullptr) return std::nullopt;

  struct Decoder {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    ~Decoder() { BrotliDecoderDestroyInstance(state); }
  } decoder;
  if (decoder.state == nullptr) return std::nullopt;

  std::vector<std::uint8_t> out;
  const std::uint8_t* next_in = entry->compressed.data();
  std::size_t available_in = entry->compressed.size();
  std::array<std::uint8_t, 64 * 1024> buffer{};
  for (;;) {
    std::uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.insert(out.end(), buffer.data(), next_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // an error, or a stream that ends early
  }
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string content_type_for_path(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {"html", "text/html"},        {"htm", "text/html"},         {"js", "text/javascript"},
      {"mjs", "text/javascript"},   {"css", "text/css"},          {"json", "application/json"},
      {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},       {"png", "image/png"},
      {"gif", "image/gif"},         {"webp", "image/webp"},       {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},      {"mp4", "video/mp4"},         {"webm", "video/webm"},
      {"mp3", "audio/mpeg"},        {"wav", "audio/wav"},         {"woff", "font/woff"},
      {"woff2", "font/woff2"},      {"ttf", "font/ttf"},          {"wasm", "application/wasm"},
      {"txt", "text/plain"},
  };
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string_view extension = path.substr(dot + 1);
    for (const auto& [ext, type] : types) {
      if (iequals_ascii(ext, extension)) return std::string(type);
    }
  }
  return "application/octet-stream";
}

std::optional<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view url_path) {
  if (!url_path.empty() && url_path.back() == '/') url_path.remove_suffix(1);
  std::string path = percent_decode(url_path);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);

  std::string key;
  if (path.empty()) {
    key = "/index.html";
  } else {
    const std::string base = "/" + path;
    for (const std::string& candidate : {base, base + ".html", base + "/index.html"}) {
      if (table.find(candidate) != nullptr) {
        key = candidate;
        break;
      }
    }
    if (key.empty()) key = "/index.html";
  }

  auto bytes = table.get(key);
  if (!bytes) return std::nullopt;
  return ResolvedAsset{key, std::move(*bytes), content_type_for_path(key)};
}

}  // namespace zuvi::app_config
