#pragma once

// The one percent codec (RFC 3986 "%XX" escapes) of the native side.

#include <optional>
#include <string>
#include <string_view>

namespace zuvi::core {

// Escapes as "%XX" (upper-case digits) every byte that `keep` refuses.
std::string percent_encode(std::string_view text, bool (*keep)(unsigned char byte));

// Escapes every byte but the unreserved characters (letters, digits, "-",
// ".", "_", "~") and '/', so that a file path keeps its shape in a URL path.
std::string percent_encode_path(std::string_view path);

// Strict: for text that names something (a file below a URL path). Each
// escape is decoded exactly once; a broken escape ("%4", "%zz") or an
// encoded NUL, which no name can hold, refuses the whole text.
std::optional<std::string> percent_decode_strict(std::string_view text);

// Lenient: a malformed escape is kept as it stands ("100%" stays "100%").
std::string percent_decode_lenient(std::string_view text);

// The path of an absolute URL as written in it (percent escapes kept, dot
// segments resolved, no query or fragment); none when the text is no URL.
std::optional<std::string> url_path(std::string_view url);

}  // namespace zuvi::core
