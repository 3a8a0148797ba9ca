#pragma once

// Minisign keys and signatures made at test time with the system's minisign
// tool, in the Base64 forms the application reads.

#include <filesystem>
#include <string>
#include <string_view>

namespace zuvi::test {

std::string base64_of(std::string_view bytes);

struct SigningKey {
  std::filesystem::path secret_file;
  std::string public_text;  // the two-line public key file
  std::string public_key;   // its Base64 form
};

// A new key pair without a password, its files in `folder`.
SigningKey make_signing_key(const std::filesystem::path& folder);

struct SignOptions {
  bool legacy = false;  // sign the file itself ("Ed") instead of its hash ("ED")
  std::string trusted_comment = "timestamp:1 file:package";
};

// The signature file's text for `file`.
std::string signature_text(const SigningKey& key, const std::filesystem::path& file, const SignOptions& options = {});
// Its Base64 form, as the update server hands it out.
std::string sign_file(const SigningKey& key, const std::filesystem::path& file, const SignOptions& options = {});

}  // namespace zuvi::test
