/*
 * Computes a keyed 64-bit hash by mixing the input into four state words, eight bytes at a time,
 * and writes such values as fixed-width hex. The result depends on the exact order of the steps,
 * so a reordering that looks harmless changes every hash.
 */
#include "core/siphash.hpp"

#include <bit>
#include <cstddef>

namespace zuvi::core {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  // The word enters v3 before the rounds and v0 after them; both halves are part of the function.
  void absorb(std::uint64_t word, int rounds) {
    v3 ^= word;
    for (int i = 0; i < rounds; ++i) round();
    v0 ^= word;
  }
};

std::uint64_t load_le(const char* bytes, std::size_t count) {
  std::uint64_t word = 0;
  // The cast to unsigned char keeps a byte of 0x80 or more from sign-extending over the higher
  // bytes. Assembling by shifts gives the same word on any byte order.
  for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  return word;
}

}  // namespace

std::uint64_t siphash(std::string_view bytes, int compression_rounds, int finalization_rounds, SipHashKey key) {
  State s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL, key.k0 ^ 0x6c7967656e657261ULL,
          key.k1 ^ 0x7465646279746573ULL};
  // For 13 bytes, whole is 8: one full word is absorbed, then a last word with the remaining 5
  // bytes and 13 in its top byte. Empty input still absorbs one last word.
  const std::size_t whole = bytes.size() - bytes.size() % 8;
  for (std::size_t at = 0; at < whole; at += 8) s.absorb(load_le(bytes.data() + at, 8), compression_rounds);
  // The last word carries the message length (mod 256) in its top byte.
  const std::uint64_t last = load_le(bytes.data() + whole, bytes.size() - whole) | (std::uint64_t{bytes.size()} << 56);
  s.absorb(last, compression_rounds);
  s.v2 ^= 0xff;
  for (int i = 0; i < finalization_rounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t siphash_1_3(std::string_view bytes) { return siphash(bytes, 1, 3); }

std::string hex_u64(std::uint64_t value) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  // Fills from the right, so 0x2f ends in "2f" after fourteen zeros.
  for (std::size_t i = 16; i-- > 0; value >>= 4) out[i] = digits[value & 0xf];
  return out;
}

}  // namespace zuvi::core
