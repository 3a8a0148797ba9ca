// Which FFmpeg runs and what the status says of it, with fake FFmpeg
// scripts in temporary folders.
#include "ffmpeg/ffmpeg_location.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json_writer.hpp"
#include "ffmpeg/ffmpeg_home.hpp"
#include "storage/app_settings.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;

// Checks version parsing, the choice of FFmpeg and the status JSON by running shell scripts in
// place of FFmpeg. Each test builds an FfmpegHome first, since that moves the home folders and
// sets a PATH without programs; then it saves an own path, places a managed copy or changes PATH.
// A usable own path wins, the managed copy comes next, and a program on PATH is only reported.
// Comparing the status as whole JSON text also pins key order and nulls.
std::string status_json() { return ffmpeg::serialize_ffmpeg_status(ffmpeg::build_ffmpeg_status()); }

TEST(FfmpegVersion, IsTheFirstTokenOfAFirstLineThatStartsWithTheVersionPrefix) {
  FfmpegHome home;
  const std::string sixty(60, 'v');
  // The cut at 48 counts characters, not bytes: sixty of these are 120 bytes and must come back as
  // 48 characters in 96 bytes, where a byte cut would keep only 24.
  const std::string wide = "\xC3\xA9";  // two bytes, one character
  std::string sixty_wide;
  std::string forty_eight_wide;
  for (int i = 0; i < 60; ++i) sixty_wide += wide;
  for (int i = 0; i < 48; ++i) forty_eight_wide += wide;
  struct Case {
    std::string output;
    std::optional<std::string> version;
  };
  // The prefix is case-sensitive, must open the first line and needs a token after it. The bytes
  // E3 80 80 are the ideographic space, which separates tokens like a blank, and the invalid byte
  // FF comes back as U+FFFD.
  const std::vector<Case> cases = {
      {"ffmpeg version 7.1.1-full built with gcc\nconfiguration: x\n", "7.1.1-full"},
      {"Ffmpeg version 7.1\n", std::nullopt},
      {"ffmpeg version \n", std::nullopt},
      {"ffmpeg version", std::nullopt},
      {"ffmpeg version \xE3\x80\x80 \t\n", std::nullopt},
      {"built by someone\nffmpeg version 7.1\n", std::nullopt},
      {"ffmpeg version 1.2\r\n", "1.2"},
      {"ffmpeg version   n6.0\xE3\x80\x80rest", "n6.0"},
      {"ffmpeg version " + sixty + " Copyright", std::string(48, 'v')},
      {"ffmpeg version " + sixty_wide, forty_eight_wide},
      {"ffmpeg version 5.\xFF", "5.\xEF\xBF\xBD"},
      {"", std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].output);
    const fs::path output = home.root / ("output" + std::to_string(i));
    write_file(output, cases[i].output);
    // Reading the output from a file keeps its raw bytes out of the shell source. The exit code 1
    // shows that a version counts even when the program fails.
    const fs::path program = home.script("ffmpeg" + std::to_string(i), "/bin/cat '" + output.string() + "'\nexit 1\n");
    EXPECT_EQ(ffmpeg::probe_ffmpeg_version(program), cases[i].version);
  }
  EXPECT_EQ(ffmpeg::probe_ffmpeg_version(home.bin / "missing"), std::nullopt);
  EXPECT_EQ(ffmpeg::probe_ffmpeg_version(home.bin), std::nullopt);
}

TEST(FfmpegStatus, AnOwnPathThatIsNotFfmpegIsStillOwnWithoutAVersionOrASearch) {
  FfmpegHome home;
  home.fake_ffmpeg("ffmpeg");
  // A working FFmpeg is on PATH here, so the null `found` shows that an own path stops the search.
  home.env.set("PATH", home.bin.string());
  const fs::path other = home.script("not-ffmpeg", "echo hello\n");
  ASSERT_TRUE(storage::save_ffmpeg_path_setting(other.string()));
  EXPECT_EQ(status_json(), R"({"source":"own","path":")" + other.string() +
                               R"(","version":null,"downloaded":false,"downloadBytes":36842119,"found":null})");
}

TEST(FfmpegStatus, AnOwnPathNoLongerThereFallsBackAndStaysStored) {
  FfmpegHome home;
  const fs::path own = home.fake_ffmpeg("own-ffmpeg");
  ASSERT_TRUE(storage::save_ffmpeg_path_setting(own.string()));
  fs::remove(own);
  EXPECT_EQ(status_json(),
            R"({"source":"none","path":null,"version":null,"downloaded":false,"downloadBytes":36842119,"found":null})");
  EXPECT_EQ(ffmpeg::require_ffmpeg().error(), "ffmpeg:missing");

  // This script prints nothing and fails, so the version 8.1.1 in the status cannot come from
  // running it.
  FfmpegHome::script_at(home.managed, "exit 1\n");
  EXPECT_EQ(status_json(), R"({"source":"studio","path":")" + home.managed.string() +
                               R"(","version":"8.1.1","downloaded":true,"downloadBytes":36842119,"found":null})");
  EXPECT_EQ(ffmpeg::require_ffmpeg(), home.managed);

  // A folder in its place counts as missing too.
  fs::create_directories(own);
  EXPECT_EQ(ffmpeg::resolve_ffmpeg()->source, ffmpeg::FfmpegSource::studio);
  EXPECT_EQ(storage::load_ffmpeg_path(), own.string());
}

TEST(FfmpegStatus, AUsableOwnPathWinsOverTheManagedCopyExactlyAsStored) {
  FfmpegHome home;
  FfmpegHome::script_at(home.managed, "exit 1\n");
  home.fake_ffmpeg("ffmpeg", "ffmpeg version 6.1-own");
  const std::string stored = home.bin.string() + "/../bin//ffmpeg";
  ASSERT_TRUE(storage::save_ffmpeg_path_setting(stored));
  const ffmpeg::FfmpegStatus status = ffmpeg::build_ffmpeg_status();
  EXPECT_EQ(status.source, "own");
  // The string comparison is the strict one: fs::path equality would overlook the doubled slash.
  EXPECT_EQ(status.path, stored);
  EXPECT_EQ(status.version, "6.1-own");
  EXPECT_TRUE(status.downloaded);
  EXPECT_EQ(ffmpeg::require_ffmpeg(), fs::path(stored));
}

TEST(FfmpegStatus, FindsTheFirstAbsolutePathEntryHoldingAnFfmpegFile) {
  FfmpegHome home;
  const fs::path t = home.root.path();
  FfmpegHome::script_at(t / "bin" / "ffmpeg", "exit 0\n");
  fs::create_directories(t / "b" / "ffmpeg");
  FfmpegHome::script_at(t / "a" / "ffmpeg", "exit 0\n");
  FfmpegHome::script_at(t / "c" / "ffmpeg", "exit 0\n");
  const ScopedCurrentPath in_folder(t);
  // The three relative or empty entries are passed over although bin/ffmpeg exists below the
  // current folder. Then b holds only a folder named ffmpeg, so a answers before c.
  home.env.set("PATH", "./bin:bin::" + (t / "b").string() + ":" + (t / "a").string() + ":" + (t / "c").string());
  EXPECT_EQ(ffmpeg::build_ffmpeg_status().found, (t / "a" / "ffmpeg").string());
  home.env.set("PATH", "./bin:" + (t / "b").string() + "/");
  EXPECT_EQ(ffmpeg::build_ffmpeg_status().found, std::nullopt);
  home.env.unset("PATH");
  EXPECT_EQ(ffmpeg::build_ffmpeg_status().found, std::nullopt);
}

TEST(FfmpegStatus, WithNothingUsableTheAnswerIsMissingAndTheStatusNone) {
  FfmpegHome home;
  home.env.set("PATH", "/usr/bin");
  write_file(home.settings, "{\"ffmpegPath\": \"\"}");
  const auto required = ffmpeg::require_ffmpeg();
  ASSERT_FALSE(required);
  EXPECT_EQ(required.error(), "ffmpeg:missing");
  // This needs a real /usr/bin/ffmpeg on the machine. It is offered as `found`, yet the source
  // stays none.
  EXPECT_EQ(status_json(), R"({"source":"none","path":null,"version":null,"downloaded":false,"downloadBytes":36842119,)"
                           R"("found":"/usr/bin/ffmpeg"})");
}

}  // namespace
}  // namespace zuvi::test
