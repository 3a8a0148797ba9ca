/*
 * Checks that verify_update_package hands back a package's bytes only when its signature holds
 * under the given key. The fixture makes a trusted and a foreign key pair once for the suite,
 * while each test writes its package into a directory of its own. Most tests write a package, sign
 * it, then verify it with both texts. Faults in the package's content, key or signature must all
 * give one fixed text, whereas a path that cannot be read as a file gives a cache error that names
 * the cause.
 */
#include "app_update/update_signature.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app_update/download_cache.hpp"
#include "support/temp_dir.hpp"
#include "support/update_signing.hpp"

namespace zuvi::app_update {
namespace {

namespace fs = std::filesystem;
using test::SignOptions;

constexpr std::string_view kRefused = "The update package signature could not be verified.";

// Two keys made once for the whole suite: a key pair costs a run of the tool.
class UpdateSignature : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    keys_ = new test::TempDir();
    trusted_ = new test::SigningKey(test::make_signing_key(keys_->path()));
    other_ = new test::SigningKey(test::make_signing_key(keys_->path()));
  }
  static void TearDownTestSuite() {
    // Freed in reverse order of creation, so the directory outlives the keys made in it.
    delete other_;
    delete trusted_;
    delete keys_;
  }

  // Each call writes to the same path, so a test holds one package at a time and must sign it
  // before the next call replaces it.
  fs::path package(const std::string& content) {
    const fs::path path = dir_ / "package";
    test::write_file(path, content);
    return path;
  }

  // Static because GoogleTest builds a new fixture object for each test; dir_ is an ordinary
  // member for the same reason, so no package carries over.
  static inline test::TempDir* keys_ = nullptr;
  static inline test::SigningKey* trusted_ = nullptr;
  static inline test::SigningKey* other_ = nullptr;
  test::TempDir dir_;
};

TEST_F(UpdateSignature, AcceptsBothSignatureFormsAndAnswersTheBytesRead) {
  // 25 bytes of script and 70,000 of filler make 70,025, more than a single 64 KiB read could
  // return.
  const std::string content = "#!/bin/sh\necho installer\n" + std::string(70'000, 'z');
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "Ed: over the file" : "ED: over its hash");
    const fs::path path = package(content);
    const std::string signature = test::sign_file(*trusted_, path, SignOptions{.legacy = legacy});
    auto verified = verify_update_package(path, trusted_->public_key, signature);
    ASSERT_TRUE(verified) << verified.error();
    EXPECT_EQ(*verified, content);
  }
}

TEST_F(UpdateSignature, TrimsTheKeyAndTheSignatureText) {
  const fs::path path = package("payload");
  const std::string signature = test::sign_file(*trusted_, path);
  EXPECT_TRUE(verify_update_package(path, "  " + trusted_->public_key + "\n", signature + "\n"));
  EXPECT_TRUE(verify_update_package(path, trusted_->public_key, "\t" + signature + "\r\n"));
}

// Every fault answers the one text, whatever the decoder or verifier said.
TEST_F(UpdateSignature, RefusesEveryFaultWithTheOneText) {
  struct Case {
    std::string name;
    // Changes its arguments or the file in place. They arrive as a valid set, so the refusal comes
    // from what the case altered.
    std::function<void(fs::path& path, std::string& key, std::string& signature)> spoil;
  };
  const Case cases[] = {
      {"signed with another key",
       [&](fs::path& path, std::string&, std::string& signature) { signature = test::sign_file(*other_, path); }},
      {"one package byte changed",
       [&](fs::path& path, std::string&, std::string&) {
         std::string bytes = test::read_file(path);
         // The signature was made before this flip. Of the 17 bytes, index 8 is changed, turning
         // 'h' into 'i' and leaving the length as it was.
         bytes[bytes.size() / 2] ^= 0x01;
         test::write_file(path, bytes);
       }},
      {"trusted comment changed",
       [&](fs::path& path, std::string&, std::string& signature) {
         std::string text = test::signature_text(*trusted_, path, SignOptions{.trusted_comment = "file:package"});
         // Both texts are 12 characters long, so only the comment's wording changes; the package
         // stays as signed.
         text.replace(text.find("file:package"), 12, "file:pakkage");
         signature = test::base64_of(text);
       }},
      {"empty package",
       [&](fs::path& path, std::string&, std::string& signature) {
         // Emptied before signing, so the signature matches the file and the emptiness itself must
         // be refused.
         test::write_file(path, "");
         signature = test::sign_file(*trusted_, path);
       }},
      {"package one byte above the cap",
       [&](fs::path& path, std::string&, std::string&) {
         fs::resize_file(path, MAX_DOWNLOAD_BYTES + 1);  // sparse: nothing is written
       }},
      {"key that is not Base64", [](fs::path&, std::string& key, std::string&) { key = "not*base64"; }},
      {"key without its padding",
       [](fs::path&, std::string& key, std::string&) { key.erase(key.find_last_not_of('=') + 1); }},
      {"signature decoding to invalid UTF-8",
       [](fs::path&, std::string&, std::string& signature) { signature = test::base64_of("untrusted \xff\xfe\n"); }},
      {"signature lines missing",
       [](fs::path&, std::string&, std::string& signature) { signature = test::base64_of("untrusted comment: x\n"); }},
      {"key text given as the signature",
       [&](fs::path&, std::string&, std::string& signature) { signature = trusted_->public_key; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written afresh each round, because an earlier case may have changed or resized the file.
    fs::path path = package("#!/bin/sh\nexit 0\n");
    std::string key = trusted_->public_key;
    std::string signature = test::sign_file(*trusted_, path);
    c.spoil(path, key, signature);
    auto verified = verify_update_package(path, key, signature);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), kRefused);
  }
}

TEST_F(UpdateSignature, AnUnreadablePackageIsACacheError) {
  // A genuine signature and key leave the path as the only fault in both calls below.
  const std::string signature = test::sign_file(*trusted_, package("x"));
  EXPECT_EQ(verify_update_package(dir_ / "absent", trusted_->public_key, signature).error(),
            "Update cache error: No such file or directory (os error 2)");
  EXPECT_EQ(verify_update_package(dir_.path(), trusted_->public_key, signature).error(),
            "Update cache error: the package is not a regular file");
}

}  // namespace
}  // namespace zuvi::app_update
