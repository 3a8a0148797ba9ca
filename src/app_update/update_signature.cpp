/*
 * Reads a package into memory, decodes the key and signature texts from Base64 into minisign's
 * line format, parses both into fixed-size records and runs two signature checks with libsodium.
 * The parsing steps answer nullopt on a fault, which the entry point turns into one refusal text;
 * only a failure to open or read the package keeps its own text. The bytes handed back are the
 * very buffer that was checked, so a later change to the file on disk does not reach the caller.
 */
#include "app_update/update_signature.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app_update/download_cache.hpp"
#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"

namespace zuvi::app_update {

namespace {

using Bytes = std::vector<unsigned char>;

// The trailing space belongs to both prefixes: a comment line that ends at the colon is refused.
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// The decoded second line is algorithm, key id, then the key or signature. A public key thus takes
// 2 + 8 + 32 = 42 bytes, a signature 2 + 8 + 64 = 74.
constexpr std::size_t kAlgorithmBytes = 2;
constexpr std::size_t kKeyIdBytes = 8;

struct PublicKey {
  std::array<unsigned char, kKeyIdBytes> key_id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 of the file
  std::array<unsigned char, kKeyIdBytes> key_id{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  // Covers the 64 signature bytes followed by the trusted comment, not the package.
  std::array<unsigned char, crypto_sign_BYTES> global_signature{};
};

// Standard Base64 with padding, every character consumed.
std::optional<Bytes> decode_base64(std::string_view text) {
  // Four characters give at most three bytes; the extra 3 makes up for the rounded-down division.
  // The 56 characters of a public key line get 45 bytes of room for 42.
  Bytes out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first character it cannot decode and still
  // reports success, so the comparison with the text's end is what refuses trailing characters.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The outer Base64 layer: trimmed, decoded, and required to be UTF-8 text.
std::optional<std::string> decode_text(std::string_view encoded) {
  auto bytes = decode_base64(core::trim_text(encoded));
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (!core::is_valid_utf8(text)) return std::nullopt;
  return text;
}

// The file's lines, without their line ends (a CR before the LF goes too);
// a last line feed ends the last line rather than starting an empty one.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The lines are views into `text`, which must outlive them.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Checks no range: the caller must have made sure that `source` holds at least offset + N bytes.
template <std::size_t N>
void copy_into(std::array<unsigned char, N>& target, const Bytes& source, std::size_t offset) {
  std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(offset), N, target.begin());
}

std::optional<PublicKey> parse_public_key(std::string_view text) {
  const auto lines = lines_of(text);
  // The count is exact, so even a blank line added at the end refuses the key.
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return std::nullopt;
  const auto raw = decode_base64(lines[1]);
  if (!raw || raw->size() != kAlgorithmBytes + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES) return std::nullopt;
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
  PublicKey key;
  copy_into(key.key_id, *raw, kAlgorithmBytes);
  copy_into(key.key, *raw, kAlgorithmBytes + kKeyIdBytes);
  return key;
}

std::optional<Signature> parse_signature(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return std::nullopt;
  }
  const auto raw = decode_base64(lines[1]);
  if (!raw || raw->size() != kAlgorithmBytes + kKeyIdBytes + crypto_sign_BYTES) return std::nullopt;
  Signature signature;
  if ((*raw)[0] != 'E') return std::nullopt;
  // The second letter's case picks the message: "ED" signs the file's hash, "Ed" the file's bytes
  // themselves. A key line is "Ed" for both.
  if ((*raw)[1] == 'D') {
    signature.prehashed = true;
  } else if ((*raw)[1] != 'd') {
    return std::nullopt;
  }
  copy_into(signature.key_id, *raw, kAlgorithmBytes);
  copy_into(signature.signature, *raw, kAlgorithmBytes + kKeyIdBytes);
  // Kept byte for byte, since the global signature is computed over it.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const auto global = decode_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return std::nullopt;
  copy_into(signature.global_signature, *global, 0);
  return signature;
}

bool verify(std::string_view package, const PublicKey& key, const Signature& signature) {
  if (sodium_init() < 0) return false;
  // The id only tells which key was used; the proof lies in the two checks below.
  if (key.key_id != signature.key_id) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(package.data());
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  const unsigned char* message = bytes;
  std::size_t message_size = package.size();
  if (signature.prehashed) {
    // An unkeyed hash of 64 bytes, the full length of the digest array.
    crypto_generichash(digest.data(), digest.size(), bytes, package.size(), nullptr, 0);
    message = digest.data();
    message_size = digest.size();
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message, message_size, key.key.data()) != 0) {
    return false;
  }
  // The trusted comment is bound to this very signature.
  Bytes global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  return crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) ==
         0;
}

// At most one byte above the cap, so that an oversized package is seen
// without holding more of it; none when the package is above the cap.
std::expected<std::optional<std::string>, std::string> read_package(const std::filesystem::path& path) {
  auto file = platform::open_regular_file(platform::current_folder, path, true);
  if (!file) {
    return std::unexpected(cache_error_text(file.error().not_regular ? "the package is not a regular file"
                                                                     : core::os_error_text(file.error().error)));
  }
  // One above the cap, so a package of exactly MAX_DOWNLOAD_BYTES still passes.
  constexpr std::uint64_t limit = MAX_DOWNLOAD_BYTES + 1;
  // A file that is already too large is refused without reading it.
  if (static_cast<std::uint64_t>(file->info.st_size) >= limit) return std::nullopt;
  // The spare byte lets the loop see the end of an unchanged file without growing: 1000 bytes get
  // a buffer of 1001, and the read after byte 1000 returns 0. Had the file grown, byte 1001 would
  // fill the buffer and double it to 2002.
  std::string bytes(static_cast<std::size_t>(file->info.st_size) + 1, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    auto got = platform::read_some(file->fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (!got) return std::unexpected(cache_error_text(core::os_error_text(got.error())));
    if (*got == 0) break;
    filled += *got;
    // A file that grew while it was read: read on up to the limit.
    if (filled == bytes.size() && bytes.size() < limit) bytes.resize(std::min<std::uint64_t>(limit, bytes.size() * 2));
  }
  // Reached only when the buffer has grown to the limit and was filled.
  if (filled >= limit) return std::nullopt;
  bytes.resize(filled);
  return bytes;
}

}  // namespace

std::expected<std::string, std::string> verify_update_package(const std::filesystem::path& package,
                                                              std::string_view public_key, std::string_view signature) {
  ZUVI_TRY(bytes, read_package(package));
  const auto refused = [] { return std::unexpected(std::string(kSignatureRefusedText)); };
  // The outer optional is empty for an oversized package; an empty one is refused here too, before
  // any decoding.
  if (!*bytes || (*bytes)->empty()) return refused();
  const auto key_text = decode_text(public_key);
  const auto signature_text = decode_text(signature);
  if (!key_text || !signature_text) return refused();
  const auto key = parse_public_key(*key_text);
  const auto parsed = parse_signature(*signature_text);
  if (!key || !parsed || !verify(**bytes, *key, *parsed)) return refused();
  // Moves the checked buffer out, so the caller has no need to read the file again.
  return std::move(**bytes);
}

}  // namespace zuvi::app_update
