#include "core/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace zuvi::core {
namespace {

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_text(" \t\n\r\v\f a b \u00a0\u3000\u2028\u200a\u0085"), "a b");
  // Zero-width space is not White_Space, and invalid bytes stop the trim.
  EXPECT_EQ(trim_text("\u200ba\u200b"), "\u200ba\u200b");
  EXPECT_EQ(trim_text(" \xff "), "\xff");
  EXPECT_EQ(trim_text("   "), "");
  EXPECT_EQ(trim_text(""), "");
}

TEST(Text, AsciiCaseFoldsLettersOnly) {
  EXPECT_EQ(ascii_lower("Content-TYPE: \u00C9t\u00C9 [Z@]"), "content-type: \u00C9t\u00C9 [z@]");
  EXPECT_TRUE(equals_ignoring_ascii_case("Keep-Alive", "keep-ALIVE"));
  EXPECT_TRUE(equals_ignoring_ascii_case("", ""));
  EXPECT_FALSE(equals_ignoring_ascii_case("keep-alive", "keep-alive "));
  // '@' and '`' sit next to the letters; they are not letters.
  EXPECT_FALSE(equals_ignoring_ascii_case("@", "`"));
  EXPECT_FALSE(equals_ignoring_ascii_case("\u00C9", "\u00E9"));
}

TEST(Text, HexLowerWritesTwoDigitsPerByteInOrder) {
  const std::uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0x10, 0xFF};
  EXPECT_EQ(hex_lower(bytes), "000fa510ff");
  EXPECT_EQ(hex_lower({}), "");
}

}  // namespace
}  // namespace zuvi::core
