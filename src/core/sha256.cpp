/*
 * Wraps an OpenSSL digest context in a move-only object: construction starts the hash, updates
 * feed it in order, and finishing reads the digest out as hex. A moved-from object has no context,
 * so it may only be destroyed or assigned to.
 */
#include "core/sha256.hpp"

#include <openssl/evp.h>

#include <array>
#include <new>
#include <span>

#include "core/text.hpp"

namespace zuvi::core {

struct Sha256::Context {
  EVP_MD_CTX* md = nullptr;
  // Freeing null does nothing, so this also serves when the constructor throws because the
  // allocation failed.
  ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  context_->md = EVP_MD_CTX_new();
  // Both fail only when memory runs out.
  if (context_->md == nullptr || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}

// Defaulted here rather than in the header because unique_ptr needs the complete Context to delete
// it.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(const void* data, std::size_t size) {
  if (size != 0) EVP_DigestUpdate(context_->md, data, size);
}

std::string Sha256::finish_hex() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->md, digest.data(), &length);
  // The buffer fits the largest digest; only the 32 bytes that SHA-256 wrote are turned into
  // digits.
  return hex_lower(std::span(digest.data(), length));
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish_hex();
}

}  // namespace zuvi::core
