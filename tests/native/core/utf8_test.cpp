#include "core/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/json_writer.hpp"

namespace zuvi::core {
namespace {

// The boundaries every reader of text relies on: the JSON replies, the
// session file check and the names shown to people share this decoder.
TEST(Utf8, FirstInvalidByteAtEachBoundary) {
  struct Case {
    std::string text;
    std::optional<std::size_t> first_invalid;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"plain", std::nullopt},
      {"\xC2\x80\xDF\xBF", std::nullopt},              // U+0080, U+07FF
      {"\xE0\xA0\x80\xEF\xBF\xBF", std::nullopt},      // U+0800, U+FFFF
      {"\xED\x9F\xBF\xEE\x80\x80", std::nullopt},      // U+D7FF, U+E000
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", std::nullopt},  // U+10000, U+10FFFF
      {"ab\xC1\xBF", 2},                               // overlong two-byte
      {"a\xE0\x9F\xBF", 1},                            // overlong three-byte
      {"\xED\xA0\x80", 0},                             // surrogate
      {"x\xF0\x8F\xBF\xBF", 1},                        // overlong four-byte
      {"\xF4\x90\x80\x80", 0},                         // above U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"ok\xE4\xB8", 2},                               // cut short at the end
      {"\xE4\xB8x", 0},                                // cut short by an ASCII byte
      {"\x80", 0},                                     // lone continuation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(first_invalid_utf8(c.text), c.first_invalid);
  }
}

TEST(Utf8, DecodesValuesAndMeasuresBrokenSequences) {
  std::size_t length = 0;
  EXPECT_EQ(decode_utf8_at("\xF0\x9F\x98\x80", 0, length), U'\U0001F600');
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(decode_utf8_at("\xE4\xB8\xAD", 0, length), U'\u4E2D');
  EXPECT_EQ(length, 3u);
  // A broken character is measured to its maximal valid prefix.
  EXPECT_EQ(decode_utf8_at("\xF0\x9F\x98x", 0, length), invalid_utf8);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(decode_utf8_at("\xFF", 0, length), invalid_utf8);
  EXPECT_EQ(length, 1u);
}

// One repair rule for every text shown to people and every JSON string: one
// U+FFFD per broken sequence, measured as the decoder measures it.
TEST(Utf8, TextsAndJsonStringsRepairBrokenSequencesAlike) {
  struct Case {
    std::string bytes;
    std::string repaired;
  };
  const std::vector<Case> cases = {
      {"ok \u00e9", "ok \u00e9"},
      {"a\xffz", "a\uFFFDz"},
      {"a\xe6\xbc", "a\uFFFD"},                 // cut short at the end: one
      {"a\xe6\xbcz", "a\uFFFDz"},               // cut short by an ASCII byte: one
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},     // a surrogate: no valid prefix at all
      {"\xE4\xB8\xAD\xC0\xAF\xF4\x8F\xBF\xBF", "\xE4\xB8\xAD\uFFFD\uFFFD\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(display_text(c.bytes), c.repaired);
    std::string json;
    append_json_string(json, c.bytes);
    EXPECT_EQ(json, "\"" + c.repaired + "\"");
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.repaired);
  }
}

TEST(Utf8, CutsWholeCharactersWithinBothLimits) {
  EXPECT_EQ(cut_text("abcdef", 4, 255), "abcd");
  EXPECT_EQ(cut_text("\u00e9\u00e9\u00e9", 10, 5), "\u00e9\u00e9");
  EXPECT_EQ(cut_text("a\U0001F600", 10, 4), "a");
  EXPECT_EQ(cut_text("", 10, 10), "");
}

}  // namespace
}  // namespace zuvi::core
