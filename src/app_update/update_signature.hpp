#pragma once

// The signature check of a downloaded update package against the verifying
// key built into the application. Both texts are the Base64 forms of
// minisign's key and signature files.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zuvi::app_update {

inline constexpr std::string_view kSignatureRefusedText = "The update package signature could not be verified.";

// Reads the package (at most one byte above MAX_DOWNLOAD_BYTES) and answers
// its bytes when the signature is good. A package that cannot be opened or
// read answers "Update cache error: {0}"; every other fault (empty or
// oversized package, key or signature that does not decode, another key, a
// bad signature or trusted comment) answers kSignatureRefusedText, and the
// decoder's own message is dropped. Blocks: run it on the blocking pool.
std::expected<std::string, std::string> verify_update_package(const std::filesystem::path& package,
                                                              std::string_view public_key, std::string_view signature);

}  // namespace zuvi::app_update
