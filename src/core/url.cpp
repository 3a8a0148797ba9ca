/*
 * Encodes and decodes percent escapes byte by byte, and takes the path out of a URL with libcurl's
 * URL parser. Both decoders share one escape reader and differ in what they do when it reports a
 * broken escape. Decoded bytes are not checked to be UTF-8.
 */
#include "core/url.hpp"

#include <curl/curl.h>

#include <memory>

namespace zuvi::core {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of the escape at text[at] ('%'), or -1 when it is not a whole one.
int escaped_byte(std::string_view text, std::size_t at) {
  // Counts the '%' itself: "%4" at the end leaves 2 bytes and is refused before the digits are
  // read. The caller's index must lie inside the text.
  if (text.size() - at < 3) return -1;
  const int high = hex_value(text[at + 1]);
  const int low = hex_value(text[at + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

std::string percent_encode(std::string_view text, bool (*keep)(unsigned char byte)) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Characters outside ASCII are escaped per byte: "é" in UTF-8 is C3 A9 and becomes "%C3%A9"
    // when keep refuses both.
    const auto byte = static_cast<unsigned char>(c);
    if (keep(byte)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHexDigits[byte >> 4]);
      out.push_back(kHexDigits[byte & 0x0f]);
    }
  }
  return out;
}

std::string percent_encode_path(std::string_view path) {
  return percent_encode(path, [](unsigned char byte) { return byte == '/' || is_unreserved(byte); });
}

std::optional<std::string> percent_decode_strict(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    const int byte = escaped_byte(text, i);
    // Covers both refusals at once: -1 is a broken escape, 0 is "%00".
    if (byte <= 0) return std::nullopt;
    out.push_back(static_cast<char>(byte));
    // Skips the two digits while the loop's own step passes the '%'. Output is never read again,
    // so "%2541" becomes "%41", not "A".
    i += 2;
  }
  return out;
}

std::string percent_decode_lenient(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int byte = text[i] == '%' ? escaped_byte(text, i) : -1;
    // Unlike the strict form, 0 passes here, so "%00" yields a NUL byte in the result.
    if (byte < 0) {
      out.push_back(text[i]);
      continue;
    }
    out.push_back(static_cast<char>(byte));
    i += 2;
  }
  return out;
}

std::optional<std::string> url_path(std::string_view url) {
  // The parser reads a C string: a NUL inside would end the URL early.
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  if (!handle) return std::nullopt;
  // A string_view need not end in NUL, so the parser gets a copy that does.
  const std::string text(url);
  // The flags let through schemes that libcurl does not itself support, and spaces in the URL.
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) !=
      CURLUE_OK) {
    return std::nullopt;
  }
  char* path = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_PATH, &path, 0) != CURLUE_OK || path == nullptr) return std::nullopt;
  std::string out(path);
  // The path was allocated by libcurl and must go back through curl_free, after the copy is made.
  curl_free(path);
  return out;
}

}  // namespace zuvi::core
