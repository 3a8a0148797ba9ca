/*
 * Checks percent encoding of paths and the two decoders, which differ on broken escapes and on an
 * encoded NUL.
 */
#include "core/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zuvi::core {
namespace {

TEST(PercentCodec, EncodesAllButUnreservedBytesAndSlashes) {
  EXPECT_EQ(percent_encode_path("/home/u/clip one.mp4"), "/home/u/clip%20one.mp4");
  // An existing escape is encoded again, %25 becoming %2525, so the input must be a raw path.
  EXPECT_EQ(percent_encode_path("/a/%25?#&+=;'\"\\"), "/a/%2525%3F%23%26%2B%3D%3B%27%22%5C");
  EXPECT_EQ(percent_encode_path("/\xE7\xB9\x81/\xFF-._~"), "/%E7%B9%81/%FF-._~");
  EXPECT_EQ(percent_encode_path(""), "");
}

TEST(PercentCodec, StrictRefusesBrokenEscapesAndNulWhileLenientKeepsThem) {
  struct Case {
    std::string text;
    std::optional<std::string> strict;
    std::string lenient;
  };
  // After a broken escape the lenient decoder carries on: in %zz%41 it keeps %zz and still turns
  // %41 into A. Hex digits may be of either case.
  const std::vector<Case> cases = {
      {"a%20b", "a b", "a b"},
      {"%E7%b9%81", "\xE7\xB9\x81", "\xE7\xB9\x81"},
      {"%2525", "%25", "%25"},  // decoded exactly once
      {"100%", std::nullopt, "100%"},
      {"%4", std::nullopt, "%4"},
      {"a%4", std::nullopt, "a%4"},
      {"%zz%41", std::nullopt, "%zzA"},
      {"%00x", std::nullopt, std::string("\0x", 2)},
      {"%2e%2e/%2F", "..//", "..//"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(percent_decode_strict(c.text), c.strict);
    EXPECT_EQ(percent_decode_lenient(c.text), c.lenient);
  }
  // Encoding then strict decoding gives back the same bytes, including a literal percent sign, a
  // control byte and invalid UTF-8.
  for (const std::string path : {"/home/u/clip one.mp4", "/\xE7\xB9\x81/a%b", "/x/\xFF\x01"}) {
    EXPECT_EQ(percent_decode_strict(percent_encode_path(path)), path);
  }
}

}  // namespace
}  // namespace zuvi::core
