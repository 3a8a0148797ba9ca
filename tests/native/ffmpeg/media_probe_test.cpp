// The media probe: FFmpeg's description read line by line, and real files
// made with the system's FFmpeg when the suite starts.
#include "ffmpeg/media_probe.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ffmpeg/ffmpeg_home.hpp"
#include "platform/process.hpp"
#include "projects/path_resolvers.hpp"
#include "shell/dispatch_fixture.hpp"
#include "storage/app_settings.hpp"
#include "support/pictures.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;

// Checks how a media file's duration and channel count are read, from the text parser up to the
// probe_media command. The parser gets handwritten lines; the probe and the command get small
// files that media_file makes once with this program, so the suite needs it installed with
// libx264. The command tests add an FfmpegHome and must save this path as the own FFmpeg before a
// file can be read.
constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

// An unreadable duration is skipped and a later line may still answer, so "-1:00" gives way to 4
// seconds, and the 9 after it is ignored. For channels the first audio stream decides alone, even
// when its layout has to fall back to 2.
TEST(MediaDescription, ReadsTheFirstDurationAndTheFirstAudioStreamsChannels) {
  struct Case {
    std::vector<std::string> lines;
    std::optional<double> duration;
    std::optional<std::uint64_t> channels;
  };
  // Fields between colons add up in base 60: 00:01:02.50 is 1 * 60 + 2.5 = 62.5, and a lone 5.5 is
  // seconds. A comma ends the value, so "2,5" reads as 2. An audio line without a readable count
  // gives 2, as with 5.1(side), a number too big for 64 bits or two blanks before "channels"; an
  // explicit 0 stays 0. Without an audio line there is no count at all.
  const std::vector<Case> cases = {
      {{"  Duration: 00:01:02.50, start: 0.000000, bitrate: 1205 kb/s"}, 62.5, std::nullopt},
      {{"  Duration: N/A, bitrate: N/A"}, std::nullopt, std::nullopt},
      {{"    Stream #0:1(und): Audio: aac (LC), 48000 Hz, stereo, fltp, 128 kb/s (default)"}, std::nullopt, 2},
      {{"    Stream #0:0: Audio: pcm_s16le, 44100 Hz, mono, s16, 705 kb/s"}, std::nullopt, 1},
      {{"    Stream #0:1: Audio: opus, 48000 Hz, 6 channels, fltp"}, std::nullopt, 6},
      {{"    Stream #0:0: Video: h264 (High), yuv420p, 1920x1080, 24 fps"}, std::nullopt, std::nullopt},
      {{"    Stream #0:1: Audio: ac3, 48000 Hz, 5.1(side), fltp, 448 kb/s"}, std::nullopt, 2},
      {{"    Stream #0:1: Audio: pcm, 48000 Hz, 0 channels, s16"}, std::nullopt, 0},
      {{"    Stream #0:1: Audio: pcm, 48000 Hz, +4 channels, s16"}, std::nullopt, 4},
      {{"    Stream #0:1: Audio: pcm, 48000 Hz, x channels, s16"}, std::nullopt, 2},
      {{"    Stream #0:1: Audio: pcm, 48000 Hz, 99999999999999999999 channels"}, std::nullopt, 2},
      {{"    Stream #0:1: Audio: pcm, 48000 Hz, 4  channels"}, std::nullopt, 2},
      {{"    Stream #0:1: Audio: unknown codec"}, std::nullopt, 2},
      {{"  Duration: 5.5"}, 5.5, std::nullopt},
      {{"  Duration: 1:00:00.00, start: 0"}, 3600.0, std::nullopt},
      {{"Duration: -1:00, x", "  Duration: 00:00:04.00, x", "  Duration: 00:00:09.00, x"}, 4.0, std::nullopt},
      {{"  Duration: 00:00:nan", "  Duration: 00:00:+2.25\r"}, 2.25, std::nullopt},
      {{"  Duration: 00:00:2,5"}, 2.0, std::nullopt},
      {{"  Duration: 00::02"}, std::nullopt, std::nullopt},
      {{"  duration: 00:00:02"}, std::nullopt, std::nullopt},
      {{"    Stream #0:1: Audio: opus, 48000 Hz, 6 channels", "    Stream #0:2: Audio: aac, 44100 Hz, mono"},
       std::nullopt,
       6},
      {{"  Stream #0:1: Audio: aac, 48000 Hz, stereo", "  Stream #0:2: Audio: opus, 48000 Hz, 6 channels"},
       std::nullopt,
       2},
      {{"\t\xC2\xA0 Stream #0:0: Audio: pcm, 8000 Hz, mono"}, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& line : c.lines) text += line + "\n";
    SCOPED_TRACE(text);
    const ffmpeg::MediaProbe probe = ffmpeg::parse_media_description(text);
    EXPECT_EQ(probe.duration_seconds, c.duration);
    EXPECT_EQ(probe.audio_channels, c.channels);
  }
}

// Small files of each kind, made with the system's FFmpeg on first use and
// shared by the tests of this file.
std::string media_file(const std::string& name) {
  // Must be initialized before the block below that writes into it. Being static, it lives until
  // the process ends, so paths handed out stay valid across tests.
  static const TempDir folder;
  // A static initializer runs once, on the first call, so any test can come first or run alone.
  // The returned true only gives the variable a value.
  [[maybe_unused]] static const bool made_once = [] {
    const TempDir& made = folder;
    const auto make = [&](const std::vector<std::string>& args, const std::string& name) {
      std::vector<std::string> all = {"-hide_banner", "-v", "error", "-y"};
      all.insert(all.end(), args.begin(), args.end());
      // FFmpeg applies options to the file named after them, so the output has to come last.
      all.push_back((made / name).string());
      auto run = platform::run_process(kFfmpeg, all);
      EXPECT_TRUE(run && run->exited_cleanly()) << name << ": " << (run ? run->err : "not started");
    };
    make({"-f", "lavfi", "-i", "sine=frequency=440:duration=1.5", "-ac", "1"}, "mono.wav");
    make({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-ac", "2", "-c:a", "aac"}, "stereo.m4a");
    make({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=24:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p"},
         "silent.mp4");
    // A bare H.264 stream has no container around it to state a length.
    make({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=24:duration=1", "-c:v", "libx264", "-f", "h264"}, "raw.h264");
    write_file(made / "notes.mp4", "these are notes, not a movie\n");
    return true;
  }();
  return (folder / name).string();
}

TEST(MediaProbe, DescribesEachKindOfFile) {
  const auto mono = ffmpeg::probe_media_info(kFfmpeg, media_file("mono.wav"));
  ASSERT_TRUE(mono) << mono.error();
  EXPECT_EQ(mono->duration_seconds, 1.5);
  EXPECT_EQ(mono->audio_channels, 1u);

  const auto stereo = ffmpeg::probe_media_info(kFfmpeg, media_file("stereo.m4a"));
  ASSERT_TRUE(stereo) << stereo.error();
  // AAC stores sound in whole frames of 1024 samples, so the length need not be exactly one
  // second; the WAV file above can be compared exactly.
  EXPECT_NEAR(stereo->duration_seconds.value_or(0), 1.0, 0.1);
  EXPECT_EQ(stereo->audio_channels, 2u);

  const auto silent = ffmpeg::probe_media_info(kFfmpeg, media_file("silent.mp4"));
  ASSERT_TRUE(silent) << silent.error();
  EXPECT_EQ(silent->duration_seconds, 1.0);
  // No audio stream is told apart from an audio stream of unknown layout, which would count as 2.
  EXPECT_EQ(silent->audio_channels, std::nullopt);

  // This FFmpeg says "Duration: N/A" for a raw stream.
  const auto raw = ffmpeg::probe_media_info(kFfmpeg, media_file("raw.h264"));
  ASSERT_TRUE(raw) << raw.error();
  EXPECT_EQ(raw->duration_seconds, std::nullopt);

  const auto notes = ffmpeg::probe_media_info(kFfmpeg, media_file("notes.mp4"));
  ASSERT_FALSE(notes);
  EXPECT_EQ(notes.error(), "FFmpeg could not read '" + media_file("notes.mp4") + "'.");

  // A program that cannot start has its own message, naming the program and the system error
  // rather than the media file.
  const auto unstartable = ffmpeg::probe_media_info("/nonexistent/ffmpeg", media_file("mono.wav"));
  ASSERT_FALSE(unstartable);
  EXPECT_EQ(unstartable.error(), "Failed to run FFmpeg '/nonexistent/ffmpeg': No such file or directory (os error 2)");
}

TEST(MediaProbe, ReadsTheSameDurationsUnderALocaleWithADecimalComma) {
  // Copied into a string because setlocale returns storage that the next call may overwrite.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not generated";
  const auto mono = ffmpeg::probe_media_info(kFfmpeg, media_file("mono.wav"));
  const auto parsed = ffmpeg::parse_media_description("  Duration: 00:00:05.50, start: 0\n");
  // Restored before the assertions: a failing ASSERT leaves the test at once and would keep the
  // German locale for the tests after it.
  std::setlocale(LC_ALL, previous.c_str());
  ASSERT_TRUE(mono) << mono.error();
  EXPECT_EQ(mono->duration_seconds, 1.5);
  EXPECT_EQ(parsed.duration_seconds, 5.5);
}

class ProbeMediaCommand : public DispatchFixture {
 protected:
  // Gives one string for both outcomes: the bare message for an error, and the result wrapped in
  // "<ok: ...>" for a success.
  std::string probe(const std::string& path) { return error_of("probe_media", nlohmann::json{{"path", path}}.dump()); }

  // Starts without a stored FFmpeg path, so the command answers "ffmpeg:missing" for a readable
  // file until a test saves one.
  FfmpegHome home_;
};

TEST_F(ProbeMediaCommand, AnswersTheDurationWithTheResolvedFfmpeg) {
  ASSERT_TRUE(storage::save_ffmpeg_path_setting(std::string(kFfmpeg)));
  EXPECT_EQ(probe(media_file("mono.wav")), R"(<ok: {"durationSeconds":1.5}>)");
  EXPECT_EQ(probe(media_file("raw.h264")), R"(<ok: {"durationSeconds":null}>)");
  EXPECT_EQ(probe(media_file("notes.mp4")), "FFmpeg could not read '" + media_file("notes.mp4") + "'.");
}

TEST_F(ProbeMediaCommand, ResolvesThePathBeforeFfmpegAndRunsNothingForWhatIsNotAFile) {
  // No FFmpeg is configured in this test. If the command looked for it before checking the path,
  // each refused path would answer "ffmpeg:missing" instead of its own error.
  ASSERT_EQ(::mkfifo((home_.root / "fifo.wav").c_str(), 0600), 0);
  // The entry with a zero byte passes the length 5 explicitly, since a string built from the bare
  // literal would end at that byte. The last entry has a name of over 5000 characters, beyond what
  // Linux accepts for a path.
  const std::vector<std::string> refused = {
      (home_.root / "missing.wav").string(),
      (home_.root / "fifo.wav").string(),
      home_.root.path().string(),
      "",
      "relative.wav",
      (home_.root / "x" / ".." / ".." / "etc" / "passwd").string() + std::string("\0.wav", 5),
      "/" + std::string(5000, 'm') + ".wav",
  };
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    // The expected text comes from the resolver itself, so the test pins that the command passes
    // its error on unchanged, whatever the wording.
    const auto expected = projects::resolve_media_path(roots_, path);
    ASSERT_FALSE(expected);
    EXPECT_EQ(probe(path), expected.error());
  }
  // A real file with no FFmpeg to read it.
  EXPECT_EQ(probe(media_file("mono.wav")), "ffmpeg:missing");
}

// A file FFmpeg would read as a frame-number pattern is described itself:
// not as the sequence of its numbered siblings, nor as nothing. A single
// picture has no duration; the sequence "000.png".."004.png" would have one.
TEST_F(ProbeMediaCommand, DescribesTheFileNamedAndNotAPatternOfItsSiblings) {
  ASSERT_TRUE(storage::save_ffmpeg_path_setting(std::string(kFfmpeg)));
  // Temporary files go to a folder the last check looks into, so a link left behind by a probe
  // would be seen.
  home_.env.set("TMPDIR", home_.outside.string());
  const fs::path folder = home_.root / "pictures";
  fs::create_directories(folder);
  make_still(folder / "%03d.png", "red");
  make_still(folder / "000.png", "blue");
  // With 000.png this makes five numbered pictures. Read as a sequence at FFmpeg's default of 25
  // frames a second, they would last 0.2 seconds instead of having no duration.
  for (int i = 1; i < 5; ++i) fs::copy_file(folder / "000.png", folder / ("00" + std::to_string(i) + ".png"));
  // The name looks like an encoded blank, but its "%20d" also reads as a frame number 20 digits
  // wide.
  fs::copy_file(folder / "%03d.png", folder / "my%20dog.png");
  fs::copy_file(folder / "000.png", folder / ("my" + std::string(20, '0') + "dog.png"));
  for (const fs::path& picture : {folder / "%03d.png", folder / "my%20dog.png"}) {
    SCOPED_TRACE(picture);
    EXPECT_EQ(probe(picture.string()), R"(<ok: {"durationSeconds":null}>)");
    // Asked directly as well, so that a failure shows whether the probe or the command around it
    // is at fault.
    const auto probed = ffmpeg::probe_media_info(kFfmpeg, picture);
    ASSERT_TRUE(probed) << probed.error();
    EXPECT_EQ(probed->duration_seconds, std::nullopt);
  }
  EXPECT_TRUE(fs::is_empty(home_.outside)) << "the link went with the probe";
}

}  // namespace
}  // namespace zuvi::test
