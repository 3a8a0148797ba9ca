/*
 * Checks the text that the host hands to a page: string literals for the script, the script filled
 * in from a BridgeConfig, and the text of message replies. The script tests search the generated
 * text and never run it, so they depend on its exact spacing and key order. Each test builds its
 * own input and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/bridge_script.hpp"

namespace zuvi::host {
namespace {

TEST(BridgeScript, StringLiteralsCannotBreakOutOfTheScript) {
  struct Case {
    std::string text;
    std::string literal;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"</script><script>alert(1)", "\"\\u003c/script>\\u003cscript>alert(1)\""},
      {"line\nbreak\ttab", "\"line\\nbreak\\ttab\""},
      {"sep\xE2\x80\xA8" "arated\xE2\x80\xA9", "\"sep\\u2028arated\\u2029\""},
      {"\xE7\xB9\x81\xE9\xAB\x94", "\"\xE7\xB9\x81\xE9\xAB\x94\""},  // other text passes unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(js_string_literal(c.text), c.literal) << c.text;
}

TEST(BridgeScript, CarriesTheHostConfiguration) {
  BridgeConfig config;
  config.api_base = "http://127.0.0.1:9000";
  config.web_base = "https://example.test";
  config.version = "0.1.70";
  config.asset_origin = "http://asset.localhost:4000/abc";
  config.test_build = true;
  const std::string script = bridge_script(config);
  EXPECT_NE(script.find("\"apiBase\":\"http://127.0.0.1:9000\""), std::string::npos);
  EXPECT_NE(script.find("\"assetOrigin\":\"http://asset.localhost:4000/abc\""), std::string::npos);
  EXPECT_NE(script.find("\"testBuild\":true"), std::string::npos);
  EXPECT_NE(script.find("\"reloadedAfterCrash\":false"), std::string::npos);
  EXPECT_EQ(script.find("__ZUVI_CONFIG__"), std::string::npos);
  // The two closing braces tie stoppedWork to the end of the configuration object, and kinds with
  // nothing stopped are still written as 0.
  EXPECT_NE(script.find("\"stoppedWork\":{\"timelineExports\":0,\"mediaDownloads\":0,\"ffmpegDownloads\":0,"
                        "\"updateDownloads\":0}}"),
            std::string::npos);
  config.reloaded_after_crash = true;
  // Without a number, add counts one, so exports come out as 1, downloads as 2, and the untouched
  // ffmpeg count stays 0.
  config.stopped_work.add(shell::PageWork::timeline_export);
  config.stopped_work.add(shell::PageWork::media_download, 2);
  config.stopped_work.add(shell::PageWork::update_download);
  const std::string reloaded = bridge_script(config);
  EXPECT_NE(reloaded.find("\"reloadedAfterCrash\":true"), std::string::npos);
  EXPECT_NE(reloaded.find("\"stoppedWork\":{\"timelineExports\":1,\"mediaDownloads\":2,\"ffmpegDownloads\":0,"
                          "\"updateDownloads\":1}}"),
            std::string::npos);
}

TEST(BridgeScript, KeepsTheMessageKeyOutOfWhatThePageSees) {
  BridgeConfig config;
  config.message_key = "0123abcd";
  const std::string script = bridge_script(config);
  // This check must stand beside the next one: find and rfind also agree when the key is missing,
  // as both then return npos.
  EXPECT_NE(script.find("var messageKey = \"0123abcd\";"), std::string::npos);
  // Once: the closure's variable, never the exposed configuration object.
  EXPECT_EQ(script.find("0123abcd"), script.rfind("0123abcd"));
  EXPECT_EQ(script.find("__ZUVI_KEY__"), std::string::npos);
}

// The engine takes a reply's text as a C string of UTF-8: a NUL would cut the
// answer short, and text it cannot decode would reach the page as no answer.
TEST(BridgeScript, MessageRepliesAreTextTheEngineCarriesWhole) {
  using namespace std::string_literals;
  struct Case {
    std::string answer;
    std::string text;
  };
  const std::string replacement = "\xEF\xBF\xBD";
  // Texts holding a NUL need the s suffix, since a plain literal would end at the NUL when turned
  // into a std::string. In the last row \xC3 lacks its second byte, the NUL is replaced too, and
  // the cut-off pair \xE7\xB9 counts as one fault, which makes three replacements.
  const Case cases[] = {
      {"o{\"n\":1}", "o{\"n\":1}"},
      {"eFailed to read '\xE7\xB9\x81.png'", "eFailed to read '\xE7\xB9\x81.png'"},
      {"eFailed to read 'a\xFF.png'", "eFailed to read 'a" + replacement + ".png'"},
      {"eName 'a\0b' is not allowed"s, "eName 'a" + replacement + "b' is not allowed"},
      {"e\xC3\0\xE7\xB9"s, "e" + replacement + replacement + replacement},
  };
  for (const Case& c : cases) {
    const std::string text = message_reply_text(c.answer);
    EXPECT_EQ(text, c.text) << c.answer;
    EXPECT_EQ(text.find('\0'), std::string::npos);
  }
}

}  // namespace
}  // namespace zuvi::host
