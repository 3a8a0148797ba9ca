#include "core/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

TEST(Text, ByteClassesStopAtTheirEdges) {
  struct Case {
    std::string text;
    bool alphanumeric;
    bool visible;
  };
  // The bytes on either side of each range: '/' ':' '@' '[' '`' '{', the
  // controls, DEL and the first byte outside ASCII.
  const std::vector<Case> cases = {
      {"", true, true},
      {"azAZ09", true, true},
      {"a/", false, true},
      {"9:", false, true},
      {"@A", false, true},
      {"Z[", false, true},
      {"`a", false, true},
      {"z{", false, true},
      {"image/png; q=1 ~", false, true},
      {"a\tb", false, true},
      {std::string("a\x1f"), false, false},
      {std::string("a\x7f"), false, false},
      {std::string("caf\xC3\xA9"), false, false},
      {std::string("a\0b", 3), false, false},
      {"a\nb", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_ascii_alphanumeric(c.text), c.alphanumeric);
    EXPECT_EQ(is_visible_ascii(c.text), c.visible);
  }
}

}  // namespace
}  // namespace zuvi::core
