/*
 * Finds embedded front-end files and answers page requests from them. resolve_asset turns a
 * request path into a table key, and get looks that key up and unpacks the entry's Brotli stream
 * into a new buffer. The lookup bisects, so it depends on the entries being sorted by path.
 */
#include "app_config/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

#include "core/media_types.hpp"
#include "core/url.hpp"

namespace zuvi::app_config {

const EmbeddedAsset* AssetTable::find(std::string_view key) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const EmbeddedAsset& entry, std::string_view k) { return entry.path < k; });
  // lower_bound yields the first path not below the key, which may be a different, larger one,
  // hence the comparison.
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
    // next_out marks the end of what this round produced. Appending before the result is looked at
    // keeps the last piece of a finished stream.
    out.insert(out.end(), buffer.data(), next_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // The whole input was offered from the first call on, so a request for more input means the
    // stream is cut short.
    return std::nullopt;  // an error, or a stream that ends early
  }
}

std::optional<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view url_path) {
  // "/docs/" becomes "/docs" and is tried as "/docs", "/docs.html" and "/docs/index.html", in that
  // order; "/" becomes empty and gets the page.
  if (!url_path.empty() && url_path.back() == '/') url_path.remove_suffix(1);
  std::string path = core::percent_decode_lenient(url_path);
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
  return ResolvedAsset{key, std::move(*bytes), std::string(core::content_type_for_name(key))};
}

}  // namespace zuvi::app_config
