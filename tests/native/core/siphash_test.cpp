/*
 * Checks SipHash with 2-4 and 1-3 rounds against fixed digests, and the hex form of a 64-bit
 * value.
 */
#include "core/siphash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zuvi::core {
namespace {

// Yields the bytes 00, 01, 02 and so on; a length of 8 ends at 07.
std::string counting_bytes(std::size_t length) {
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

TEST(SipHash, TwoFourRoundsMeetThePublishedVectors) {
  // Key 00..0f, messages 00, 00 01, ...: the reference implementation's table.
  const SipHashKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  // The lengths cover the 8-byte word: 0 has no full word, 8 fills exactly one, and 15 leaves the
  // longest possible tail, 7 bytes.
  EXPECT_EQ(siphash("", 2, 4, key), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(siphash(counting_bytes(8), 2, 4, key), 0x93f5f5799a932462ULL);
  EXPECT_EQ(siphash(counting_bytes(15), 2, 4, key), 0xa129ca6149be45e5ULL);
}

TEST(SipHash, OneThreeRoundsWithZeroKeysMeetAnIndependentReference) {
  // Python 3.11 hashes bytes with exactly this function under PYTHONHASHSEED=0.
  const std::pair<std::string, std::uint64_t> cases[] = {
      {"abc", 0xc03bc3a0042630f2ULL},
      {"a", 0x407448d2b89b1813ULL},
      {"abcdefgh", 0x3f7b849c0b8e35eaULL},
      {"abcdefghi", 0xf89b34a3d11eb6e5ULL},
      {counting_bytes(15), 0xf30eb725bb91c9eaULL},
      {std::string(64, '\xff'), 0xb48c6189ea9d952dULL},
  };
  for (const auto& [bytes, expected] : cases) {
    SCOPED_TRACE(bytes.size());
    EXPECT_EQ(siphash_1_3(bytes), expected);
  }
}

TEST(SipHash, HexKeepsLeadingZeros) {
  EXPECT_EQ(hex_u64(0), "0000000000000000");
  EXPECT_EQ(hex_u64(0xc03bc3a0042630f2ULL), "c03bc3a0042630f2");
  // The width is fixed at 16 digits, so the three digits of 0xabc gain 13 zeros.
  EXPECT_EQ(hex_u64(0xabcULL), "0000000000000abc");
}

}  // namespace
}  // namespace zuvi::core
