/*
 * Feeds JSON texts to parse_compact, parse_document and MemberReader and compares the outcome with
 * the library's own parser or with the exact text of the refusal. Arrays of integers from 0 to 255
 * may come back in a binary form, so trees go through expanded before they are compared with plain
 * ones. The later tests hand parsed values to the typed readers and to describe, whose messages
 * are matched word for word, line and column included.
 */
#include "core/json_read.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace zuvi::core::json_read {
namespace {

// Turns compactly held byte arrays back into plain arrays, so a tree can be
// compared with what the library's own parser builds.
Json expanded(const Json& value) {
  // This test comes first because a byte array is a binary value to the library, not an array;
  // without it such a value would be returned unchanged and never equal the parsed array.
  if (is_sequence(value)) {
    Json out = Json::array();
    for_each_element(value, [&](const Json& element) {
      out.push_back(expanded(element));
      return true;
    });
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, member] : value.items()) out[key] = expanded(member);
    return out;
  }
  return value;
}

// The table mixes arrays that are all bytes, such as [255,0], with ones that leave the byte range
// at the first element, [256], or later, [0,-1] and [1,2,"x",3]. For {"a":1,"a":2} both parsers
// must keep the last value.
TEST(ParseCompact, ReadsWhatTheLibraryReads) {
  const std::vector<std::string> documents = {
      "null", "true", " false ", "0", "-0", "12", "-9223372036854775808", "18446744073709551615",
      "18446744073709551616", "-9223372036854775809", "1.5", "-2.5e-3", "1E2", "1e+2",
      R"("")", R"("a\"b\\c\/d\b\f\n\r\t")", R"("\u00e9\u4e2d\ud83d\ude00")", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"",
      "[]", "{}", "[[]]", R"([1,2,3])", R"([255,0])", R"([256])", R"([1,2,"x",3])", R"([1.0,2])", R"([0,-1])",
      R"([[1,2],[3,[4,"y"]]])", R"({"b":1,"a":[1,2],"c":{"d":[0,255,3]}})", R"({"a":1,"a":2})",
      " \t\r\n[ 1 , 2 ]\n", R"({"files":[{"name":"x","bytes":[1,2,3]}]})"};
  for (const std::string& text : documents) {
    SCOPED_TRACE(text);
    auto ours = parse_compact(text);
    ASSERT_TRUE(ours) << ours.error();
    EXPECT_EQ(expanded(*ours), Json::parse(text));
  }
}

TEST(ParseCompact, RefusesWhatIsNotJson) {
  // Besides broken grammar, the table holds strings with bad content: half a surrogate pair in
  // either order, a raw control character, a cut UTF-8 sequence and a surrogate encoded as UTF-8.
  // In [1,2,256,] the trailing comma comes after the byte prefix has ended.
  const std::vector<std::string> documents = {
      "", " ", "[", "]", "[1,]", "[1 2]", "{\"a\" 1}", "{\"a\":}", "{,}", "{1:2}", "01", "[01]", "-", "1.", ".5",
      "1e", "+1", "tru", "nul", "[1]x", "\"abc", "\"\\x\"", "\"\\ud800\"", "\"\\udc00\"", "\"a\x01\"",
      "\"\xC3\"", "\"\xED\xA0\x80\"", "\"\xFF\"", "1e400", "{\"a\":1,}", "[1,2,256,]"};
  for (const std::string& text : documents) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_compact(text));
    // Checks the table itself against the library. 1e400 is exempt because it follows the grammar
    // and is refused only for its size.
    EXPECT_FALSE(Json::accept(text) && !text.starts_with("1e4")) << "test document must be invalid JSON";
  }
  // The third line holds two spaces, so the input ends at column 3, one past the last character.
  auto error = parse_compact("{\n  \"a\": [1,\n  ");
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error(), "EOF while parsing a value at line 3 column 3");
}

// Arrays or objects nested `depth` deep, closed properly.
std::string nested(std::size_t depth, bool objects) {
  std::string text;
  // An object level takes six characters, five to open and one to close; an array level takes two.
  text.reserve(depth * 6);
  for (std::size_t i = 0; i < depth; ++i) text += objects ? "{\"a\":" : "[";
  text += "1";
  for (std::size_t i = 0; i < depth; ++i) text += objects ? "}" : "]";
  return text;
}

// Nesting a million deep neither crashes the parser nor reaches what walks
// a tree afterwards: it is refused where the bound is crossed, by every
// reader alike.
TEST(ParseCompact, RefusesNestingBeyondTheOneBound) {
  struct Case {
    std::string_view label;
    std::size_t depth;
    bool objects;
    bool accepted;
    std::string_view error;
  };
  // The columns follow from a bound of 128. The 129th bracket stands in column 129 and the error
  // names the next one, 130. Each object level opens with five characters, so the 129th brace
  // stands in column 128 * 5 + 1 = 641 and the error names 642. Far deeper texts must stop at the
  // same place.
  const std::vector<Case> cases = {
      {"arrays at the bound", kMaxDocumentDepth, false, true, ""},
      {"objects at the bound", kMaxDocumentDepth, true, true, ""},
      {"arrays one past it", kMaxDocumentDepth + 1, false, false, "recursion limit exceeded at line 1 column 130"},
      {"objects one past it", kMaxDocumentDepth + 1, true, false, "recursion limit exceeded at line 1 column 642"},
      {"arrays a million deep", 1000000, false, false, "recursion limit exceeded at line 1 column 130"},
      {"objects 150,000 deep", 150000, true, false, "recursion limit exceeded at line 1 column 642"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string text = nested(c.depth, c.objects);
    for (const auto& parsed : {parse_compact(text), parse_document(text)}) {
      if (c.accepted) {
        EXPECT_TRUE(parsed) << parsed.error();
      } else {
        // Has to end the test on failure, since error() may not be called on a result that holds a
        // value.
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), c.error);
      }
    }
  }
}

// A member reader counts the objects it has opened together with the depth
// of the value it reads inside them.
TEST(MemberReaderDepth, CountsTheOpenObjectsWithTheValue) {
  // Opens two objects and then reads a value of the given depth inside them, so the total depth is
  // value_depth + 2. The first step that fails hands its error on.
  const auto read_inner_value = [](std::size_t value_depth) -> Read<Json> {
    const std::string text = "{\"outer\":{\"inner\":" + nested(value_depth, false) + "}}";
    MemberReader reader(text);
    if (auto opened = reader.enter_object("outer record"); !opened) return std::unexpected(opened.error());
    if (auto key = reader.next_key(); !key) return std::unexpected(key.error());
    if (auto opened = reader.enter_object("inner record"); !opened) return std::unexpected(opened.error());
    if (auto key = reader.next_key(); !key) return std::unexpected(key.error());
    return reader.value();
  };
  EXPECT_TRUE(read_inner_value(kMaxDocumentDepth - 2));
  // With a bound of 128 this is 127 arrays inside two objects, 129 levels. The two openings take 9
  // characters each, so the 127th bracket is in column 18 + 127 = 145 and the error names 146.
  auto refused = read_inner_value(kMaxDocumentDepth - 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "recursion limit exceeded at line 1 column 146");
  refused = read_inner_value(1000000);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "recursion limit exceeded at line 1 column 146");

  std::string objects;
  for (std::size_t i = 0; i <= kMaxDocumentDepth; ++i) objects += "{\"a\":";
  MemberReader reader(objects);
  std::string error;
  // The text only opens objects, one more than the bound, and the loop stops at the first error.
  // Here the error names the column of the 129th brace itself, 641, where the parsers name the one
  // after it.
  for (std::size_t i = 0; i <= kMaxDocumentDepth && error.empty(); ++i) {
    if (auto opened = reader.enter_object("record"); !opened) {
      error = opened.error();
    } else if (auto key = reader.next_key(); !key) {
      error = key.error();
    }
  }
  EXPECT_EQ(error, "recursion limit exceeded at line 1 column 641");
}

// A number too small for a double is zero (its sign kept); one too large is
// refused, however it is written.
TEST(ParseCompact, ReadsUnderflowAsZeroAndRefusesOverflow) {
  // 2e-324 is under half of the smallest double, about 4.9e-324, and so rounds to zero; 100e-326
  // is 1e-324 and does the same. The exponent of twenty nines does not fit in 64 bits.
  const std::vector<std::pair<std::string, double>> zeros = {
      {"1e-400", 0.0},         {"-1e-400", -0.0},      {"1E-400", 0.0},      {"0.000001e-320", 0.0},
      {"123e-500", 0.0},       {"2e-324", 0.0},        {"0.0e5", 0.0},       {"1e-99999999999999999999", 0.0},
      {"100e-326", 0.0},       {"-0.00e-400", -0.0},
  };
  for (const auto& [text, zero] : zeros) {
    SCOPED_TRACE(text);
    for (const auto& parsed : {parse_compact(text), parse_document(text), parse_compact("[" + text + "]")}) {
      ASSERT_TRUE(parsed) << parsed.error();
      const Json& number = parsed->is_array() ? parsed->at(0) : *parsed;
      ASSERT_TRUE(number.is_number_float());
      EXPECT_EQ(number.get<double>(), 0.0);
      // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
      EXPECT_EQ(std::signbit(number.get<double>()), std::signbit(zero));
    }
  }
  // The smallest doubles still read as themselves.
  EXPECT_EQ(parse_compact("4.9e-324")->get<double>(), 4.9e-324);
  EXPECT_EQ(parse_compact("1e-310")->get<double>(), 1e-310);

  // 100e307 and 0.1e310 are both 1e309, above the largest double of about 1.8e308, though neither
  // exponent alone tells.
  for (const std::string text : {"1e400", "-1e400", "100e307", "0.1e310", "1e99999999999999999999"}) {
    SCOPED_TRACE(text);
    for (const auto& parsed : {parse_compact(text), parse_document(text)}) {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error(), "number out of range at line 1 column " + std::to_string(text.size() + 1));
    }
  }
}

TEST(ParseCompact, ByteArraysStayCompactAndReadLikeArrays) {
  auto whole = parse_compact("[0, 1 ,255]");
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->is_binary());
  EXPECT_EQ(sequence_size(*whole), 3u);
  EXPECT_EQ(read_bytes(*whole).value(), (std::vector<std::uint8_t>{0, 1, 255}));
  // Readers of other types see the compact bytes as integers, so the refusal names the first
  // element, 0.
  EXPECT_EQ(read_list<std::string>(*whole, read_text).error(), "invalid type: integer `0`, expected a string");

  // Bytes followed by something else: the prefix stays compact, the reading
  // is the same as for a plain array.
  auto mixed = parse_compact(R"([7,8,9,"x",[1,2]])");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(sequence_size(*mixed), 5u);
  // The same scratch value serves each call, so each element is compared before the next is
  // fetched. Index 2 lies in the byte prefix, index 3 is the first element after it.
  Json scratch;
  EXPECT_EQ(sequence_element(*mixed, 2, scratch), Json(9u));
  EXPECT_EQ(sequence_element(*mixed, 3, scratch), Json("x"));
  EXPECT_EQ(expanded(sequence_element(*mixed, 4, scratch)), Json::parse("[1,2]"));
  EXPECT_EQ(read_bytes(*mixed).error(), "invalid type: string \"x\", expected u8");
  EXPECT_EQ(describe(*mixed), "sequence");

  // 300 is an integer outside u8, which makes it an invalid value, where the string above is an
  // invalid type.
  auto out_of_range = parse_compact("[1,2,300,4]");
  ASSERT_TRUE(out_of_range);
  EXPECT_EQ(read_bytes(*out_of_range).error(), "invalid value: integer `300`, expected u8");
}

TEST(Describe, RendersValuesAsTheRefusalsShowThem) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"-17", "integer `-17`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"12.0", "floating point `12.0`"},
      {"1.5", "floating point `1.5`"},
      {"0.1", "floating point `0.1`"},
      {"-3e0", "floating point `-3.0`"},
      {R"("a\"b\\c\nd\u0001")", R"(string "a\"b\\c\nd\u{1}")"},
      {"[1]", "sequence"},
      {"[\"x\"]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& [text, rendering] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(describe(*parse_compact(text)), rendering);
  }
}

// The readers do not convert: 3.0 is no u32 even though it is whole. The one widening is read_f64,
// which takes the integer 3.
TEST(PlainReaders, AcceptTheirTypeOnly) {
  EXPECT_EQ(read_u32(Json(4294967295u)).value(), 4294967295u);
  EXPECT_EQ(read_u32(*parse_compact("4294967296")).error(), "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(read_u32(*parse_compact("3.0")).error(), "invalid type: floating point `3.0`, expected u32");
  EXPECT_EQ(read_u32(*parse_compact("\"3\"")).error(), "invalid type: string \"3\", expected u32");
  EXPECT_EQ(read_u64(*parse_compact("18446744073709551615")).value(), 18446744073709551615ull);
  EXPECT_EQ(read_u64(*parse_compact("-1")).error(), "invalid value: integer `-1`, expected usize");
  EXPECT_DOUBLE_EQ(read_f64(*parse_compact("3")).value(), 3.0);
  EXPECT_EQ(read_f64(*parse_compact("true")).error(), "invalid type: boolean `true`, expected f64");
  EXPECT_EQ(read_bool(*parse_compact("0")).error(), "invalid type: integer `0`, expected a boolean");
  EXPECT_EQ(read_text(*parse_compact("{}")).error(), "invalid type: map, expected a string");
}

TEST(ParseCompact, ListsTheRepeatedMembersOfTheObjectsItKeeps) {
  std::vector<RepeatedMember> repeated;
  auto parsed = parse_compact(R"({"a":{"x":1,"y":2,"x":3},"b":[{"z":1,"z":2}],"c":{"w":{"q":1,"q":1}},"c":{"w":0}})",
                              &repeated);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ((*parsed)["a"]["x"], 3);
  // Repeats are matched by the address of the object they occurred in, so the expected addresses
  // are taken from the finished tree and parsed has to outlive the comparison.
  const auto object_of = [](const Json& value) { return &value.get_ref<const Json::object_t&>(); };
  std::vector<std::pair<const Json::object_t*, std::string>> found;
  for (const auto& repeat : repeated) found.emplace_back(repeat.object, repeat.key);
  // The repeat inside the replaced first "c" is forgotten with it.
  EXPECT_EQ(found, (std::vector<std::pair<const Json::object_t*, std::string>>{
                       {object_of((*parsed)["a"]), "x"}, {object_of((*parsed)["b"][0]), "z"}, {object_of(*parsed), "c"}}));
}

}  // namespace
}  // namespace zuvi::core::json_read
