#include "support/update_signing.hpp"

#include <sodium.h>

#include <atomic>
#include <vector>

#include "support/processes.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {

std::string base64_of(std::string_view bytes) {
  const int variant = sodium_base64_VARIANT_ORIGINAL;
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    variant);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

SigningKey make_signing_key(const std::filesystem::path& folder) {
  static std::atomic<int> counter{0};
  const std::string name = "key" + std::to_string(counter++);
  SigningKey key;
  key.secret_file = folder / (name + ".sec");
  const auto public_file = folder / (name + ".pub");
  run_tool("/usr/bin/minisign", {"-G", "-W", "-f", "-p", public_file.string(), "-s", key.secret_file.string()});
  key.public_text = read_file(public_file);
  // The key id in the comment line is printed without leading zeros, so now
  // and then the file's length is a multiple of three and its Base64 form has
  // no padding, which a test that strips the padding relies on. A space more
  // in the free-text comment keeps the key what it is.
  while (key.public_text.size() % 3 == 0) key.public_text.insert(key.public_text.find('\n'), " ");
  key.public_key = base64_of(key.public_text);
  return key;
}

std::string signature_text(const SigningKey& key, const std::filesystem::path& file, const SignOptions& options) {
  const auto signature_file = file.string() + ".minisig";
  std::vector<std::string> args{"-S",           "-s", key.secret_file.string(), "-m", file.string(), "-x",
                                signature_file, "-t", options.trusted_comment};
  if (options.legacy) args.insert(args.begin() + 1, "-l");
  run_tool("/usr/bin/minisign", args);
  return read_file(signature_file);
}

std::string sign_file(const SigningKey& key, const std::filesystem::path& file, const SignOptions& options) {
  return base64_of(signature_text(key, file, options));
}

}  // namespace zuvi::test
