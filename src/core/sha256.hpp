#pragma once

// SHA-256 digests written as 64 lower-case hexadecimal characters.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace zuvi::core {

// A digest computed over pieces as they come.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The digest of everything given; the object is spent afterwards.
  std::string finish_hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string sha256_hex(std::string_view bytes);

// The digest of a regular file's content, read in pieces of 8192 bytes, or
// the errno of the failure (a folder, FIFO or device is refused unread).
std::expected<std::string, int> sha256_file_hex(const std::filesystem::path& path);

}  // namespace zuvi::core
