// The waveform peaks: the document made from known samples, byte for byte,
// and the whole build with fake FFmpeg programs that print those samples,
// and with the system's FFmpeg.
#include "timeline/waveform_peaks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "support/peak_memory.hpp"
#include "support/temp_dir.hpp"
#include "timeline/sample_bytes.hpp"

namespace zuvi::timeline {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using test::s16le;

// A fake FFmpeg that logs its arguments and prints `bytes` on its standard output.
fs::path printing_ffmpeg(const test::TempDir& dir, const std::string& name, const std::string& bytes,
                         const std::string& tail = "exit 0\n") {
  // The script's own path is `$0`, so its log lands beside it as <name>.log. Two fakes in one
  // directory need different names or they share a log.
  const fs::path script = dir / name;
  // Each argument goes on a line of its own, so a path with a space, such as `/m/a clip.mp4`, is
  // seen to arrive as one argument. `tail` runs after the bytes are printed, which lets a case add
  // error text or an exit status to output that has already gone out.
  test::write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.log\"\nprintf '" +
                               test::printf_escapes(bytes) + "'\n" + tail);
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

// Switches the whole process to a locale that writes 0,257 for 0.257, and goes back to "C" when
// the scope ends, also when an ASSERT leaves the test early. setlocale returns null when the
// locale is not installed, so a test must check `active` or it would pass without testing
// anything.
struct GermanLocale {
  GermanLocale() { active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr; }
  ~GermanLocale() { std::setlocale(LC_ALL, "C"); }
  bool active;
};

// Five samples shared over two peaks take ceil(5 / 2) = 3 samples a peak. The first group's
// largest magnitude is 8431, and 8431 / 32767 = 0.2573 is written as 0.257; the second has 32768 /
// 32767, written as 1.0. The comparison is on text, so key order and number format count too.
constexpr const char* kFiveSamples =
    R"({"channels":1,"peakCount":2,"peaks":[0.257,1.0],"sampleRate":2000,"samplesPerPeak":3,"schemaVersion":1})";

TEST(WaveformPeaksDocument, GroupsSamplesAndWritesEveryPeakWithAFraction) {
  // The second group has two samples; -32768 is slightly above 1 before rounding.
  const std::string five = s16le({1000, -8431, 257, 16384, -32768});
  EXPECT_EQ(waveform_peaks_document(five, 2), kFiveSamples);
  // An odd last byte is not a sample.
  EXPECT_EQ(waveform_peaks_document(five + "\x7f", 2), kFiveSamples);

  // Asking for more peaks than there are samples gives one peak a sample, with no padding: 3
  // samples and 640 asked make 3 peaks. A whole number keeps its fraction, 0.0 and not 0.
  EXPECT_EQ(waveform_peaks_document(s16le({0, 0, 0}), 640),
            R"({"channels":1,"peakCount":3,"peaks":[0.0,0.0,0.0],"sampleRate":2000,"samplesPerPeak":1,"schemaVersion":1})");
  // Magnitude counts, not sign, and the divisor is 32767, so either extreme here gives exactly
  // 1.0.
  EXPECT_EQ(waveform_peaks_document(s16le({-32767, 32767, 16}), 1),
            R"({"channels":1,"peakCount":1,"peaks":[1.0],"sampleRate":2000,"samplesPerPeak":3,"schemaVersion":1})");
  // 16 / 32767 is 0.00049, which rounds to zero at three decimals.
  EXPECT_EQ(waveform_peaks_document(s16le({16}), 96),
            R"({"channels":1,"peakCount":1,"peaks":[0.0],"sampleRate":2000,"samplesPerPeak":1,"schemaVersion":1})");

  // One lone byte is half a sample, so it must end in the same error as no bytes, not in a
  // document with an empty peak list.
  for (const std::string& nothing : {std::string(), std::string("\x01")}) {
    const auto empty = waveform_peaks_document(nothing, 640);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "Timeline waveform peak cache found no audio samples.");
  }
}

TEST(WaveformPeaksDocument, NeverGivesMorePeaksThanAsked) {
  std::vector<std::int16_t> ramp;
  // The largest value is 999 * 32 = 31968, which still fits in 16 bits, so the ramp rises without
  // wrapping and the last sample of a group is its peak.
  for (int i = 0; i < 1000; ++i) ramp.push_back(static_cast<std::int16_t>(i * 32));
  // 1000 samples for 640 peaks need ceil(1000 / 640) = 2 samples a peak, hence 500 peaks. Rounding
  // the group size down to 1 would give 1000, more than asked.
  const auto document = nlohmann::json::parse(*waveform_peaks_document(s16le(ramp), 640));
  EXPECT_EQ(document["samplesPerPeak"], 2);
  EXPECT_EQ(document["peakCount"], 500);
  ASSERT_EQ(document["peaks"].size(), 500u);
  EXPECT_EQ(document["peaks"][0], 0.001);  // 32 / 32767
  EXPECT_EQ(document["peaks"][499], 0.976);  // 31968 / 32767

  // The count may fall well below what was asked: 96 gives groups of 11 and 91 peaks, 999 gives
  // groups of 2 and 500 peaks. For 7 the groups hold 143 samples, and the seventh is one sample
  // short.
  for (const std::uint64_t asked : {1ULL, 7ULL, 96ULL, 999ULL, 1000ULL, 5000ULL}) {
    const auto peaks = nlohmann::json::parse(*waveform_peaks_document(s16le(ramp), asked));
    EXPECT_LE(peaks["peakCount"].get<std::uint64_t>(), asked);
    EXPECT_EQ(peaks["peakCount"], peaks["peaks"].size());
  }
}

TEST(WaveformPeaksDocument, IsTheSameUnderALocaleWithADecimalComma) {
  const std::string samples = s16le({1000, -8431, 257, 16384, -32768});
  // Must be set before the document is made, since the number formatting is what is under test. A
  // decimal comma would turn one peak into two JSON numbers.
  GermanLocale german;
  ASSERT_TRUE(german.active) << "the de_DE.UTF-8 locale is missing (scripts/deps.sh generates it)";
  EXPECT_EQ(waveform_peaks_document(samples, 2), kFiveSamples);
}

// Samples arrive from a pipe in pieces of any size, a piece often ending
// inside a sample: the peaks come out as from the samples whole.
TEST(WaveformPeakReducer, FoldsPiecesOfAnySizeAsTheWholeSamples) {
  std::vector<std::int16_t> wave;
  // The remainder lies in 0..65535, so subtracting 32768 covers exactly the 16-bit range. The
  // factor is odd, so no value repeats within these 1001 samples and a misplaced sample is likely
  // to show in the peaks.
  for (int i = 0; i < 1001; ++i) wave.push_back(static_cast<std::int16_t>((i * 7919) % 65536 - 32768));
  const std::string bytes = s16le(wave) + "\x7f";  // an odd last byte is no sample
  for (const std::uint64_t peaks : {1ULL, 2ULL, 96ULL, 640ULL, 1001ULL, 5000ULL}) {
    const std::string whole = *waveform_peaks_document(bytes, peaks);
    // Pieces of 1, 3 and 7 bytes cut samples in half, so the reducer has to carry a byte over from
    // one add to the next. 4096 takes the 2003 bytes in one call.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{4096}}) {
      SCOPED_TRACE(std::to_string(peaks) + " peaks, pieces of " + std::to_string(piece));
      // The reducer is told the number of samples, not bytes, before the first piece: the group
      // size depends on the total, here 2 samples a peak when 640 peaks are asked of 1001 samples.
      WaveformPeakReducer reducer(wave.size(), peaks);
      for (std::size_t at = 0; at < bytes.size(); at += piece) {
        ASSERT_TRUE(reducer.add(std::string_view(bytes).substr(at, piece)));
      }
      // The odd byte at the end neither counts as an overrun nor keeps the reducer from being
      // complete.
      EXPECT_TRUE(reducer.complete());
      EXPECT_EQ(reducer.document(), whole);
    }
  }
}

TEST(WaveformPeakReducer, GivesNoDocumentForOtherThanTheAnnouncedSamples) {
  WaveformPeakReducer short_of_one(3, 2);
  // Too few samples are no error while adding, as more could still come; the shortage shows in
  // complete() and in the absent document.
  ASSERT_TRUE(short_of_one.add(s16le({1, 2})));
  EXPECT_FALSE(short_of_one.complete());
  EXPECT_EQ(short_of_one.document(), std::nullopt);

  WaveformPeakReducer one_too_many(3, 2);
  // The fourth sample passes the announced three, so add answers false, and the state is final:
  // later pieces are refused and no document can be had.
  EXPECT_FALSE(one_too_many.add(s16le({1, 2, 3, 4})));
  EXPECT_TRUE(one_too_many.overrun());
  EXPECT_FALSE(one_too_many.add(s16le({5})));
  EXPECT_EQ(one_too_many.document(), std::nullopt);
}

TEST(BuildWaveformPeaks, DecodesWithTheExactArgumentsAndWritesTheDocument) {
  const test::TempDir dir;
  const fs::path ffmpeg = printing_ffmpeg(dir, "ffmpeg", s16le({1000, -8431, 257, 16384, -32768}));
  // Neither `cache` nor `waveforms` exists yet, so the build has to create both folders.
  const fs::path output = dir / "cache" / "waveforms" / "k-peaks.json";
  const auto built = build_waveform_peaks(ffmpeg, "/m/a clip.mp4", output, 2);
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(test::read_file(output), kFiveSamples);
  EXPECT_EQ(test::read_file(dir / "ffmpeg.log"),
            "-hide_banner\n-loglevel\nerror\n-i\n/m/a clip.mp4\n-vn\n-ac\n1\n-ar\n2000\n-f\ns16le\npipe:1\n");
  // Nothing beside it: the document was staged and took its name whole.
  EXPECT_EQ(test::entries_of(output.parent_path()), std::vector<std::string>{"k-peaks.json"});

  // A second build replaces the document.
  const fs::path quiet = printing_ffmpeg(dir, "quiet", s16le({0, 0}));
  // Two samples with 96 peaks asked give two peaks, which cannot be mistaken for the first
  // document.
  ASSERT_TRUE(build_waveform_peaks(quiet, "/m/a clip.mp4", output, 96));
  EXPECT_THAT(test::read_file(output), HasSubstr(R"("peaks":[0.0,0.0])"));
}

TEST(BuildWaveformPeaks, AnswersEachFailureAndLeavesNoDocument) {
  const test::TempDir dir;
  const fs::path output = dir / "waveforms" / "k-peaks.json";
  struct Case {
    std::string name;
    fs::path ffmpeg;
    std::string message;
  };
  // The exit status outranks the output: "talks" prints a valid sample and still fails. Its error
  // text reaches the message with the surrounding blanks and line breaks trimmed, and with no
  // error text the message ends in a full stop instead. "odd" exits with 0 but has printed half a
  // sample.
  const std::vector<Case> cases = {
      {"cannot start", dir / "missing-ffmpeg",
       "Failed to run FFmpeg for timeline waveform peaks: No such file or directory (os error 2)"},
      {"fails with a message",
       printing_ffmpeg(dir, "talks", s16le({5}), "printf '  \\n Output file #0 does not contain any stream \\n' >&2\nexit 1\n"),
       "FFmpeg failed to prepare timeline waveform peaks: Output file #0 does not contain any stream"},
      {"fails silently", printing_ffmpeg(dir, "silent", "", "exit 3\n"), "FFmpeg failed to prepare timeline waveform peaks."},
      {"prints no sample", printing_ffmpeg(dir, "odd", "\x05"), "Timeline waveform peak cache found no audio samples."},
  };
  // The cases share one output path, so a document or staging file left by one would be noticed at
  // once.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto built = build_waveform_peaks(c.ffmpeg, "/m/a.mp4", output, 640);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), c.message);
    EXPECT_EQ(test::entries_of(output.parent_path()), std::vector<std::string>{});
  }

  const fs::path ffmpeg = printing_ffmpeg(dir, "ffmpeg", s16le({5}));
  // The decode works in this case and the next, so the failures come from the file system alone.
  // Here a plain file stands where a parent folder is needed.
  test::write_file(dir / "a file", "");
  const auto no_folder = build_waveform_peaks(ffmpeg, "/m/a.mp4", dir / "a file" / "waveforms" / "k.json", 640);
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), "Failed to create waveform peak cache '" + (dir / "a file" / "waveforms").string() +
                                   "': Not a directory (os error 20)");

  // A directory already holds the document's name, so the finished document cannot take its place.
  fs::create_directories(dir / "taken" / "k.json");
  const auto taken = build_waveform_peaks(ffmpeg, "/m/a.mp4", dir / "taken" / "k.json", 640);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), "Failed to write waveform peak cache '" + (dir / "taken" / "k.json").string() +
                               "': Is a directory (os error 21)");
}

// A fake FFmpeg that prints `first` on its first run and `later` on every
// later one, counting its runs in <name>.runs.
fs::path changing_ffmpeg(const test::TempDir& dir, const std::string& name, const std::string& first,
                         const std::string& later) {
  const fs::path script = dir / name;
  // The marker is tested before the run is recorded, so the first run still finds no .runs file
  // and prints `first`. Recording it earlier would make even the first run print `later`.
  test::write_file(script, "#!/bin/sh\nif [ -e \"$0.runs\" ]; then printf '" + test::printf_escapes(later) +
                               "'; else printf '" + test::printf_escapes(first) + "'; fi\necho run >> \"$0.runs\"\n");
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

// Each run appends one line, so the line breaks are the number of times the program was started.
std::size_t runs_of(const fs::path& ffmpeg) {
  const std::string runs = test::read_file(ffmpeg.string() + ".runs");
  return static_cast<std::size_t>(std::count(runs.begin(), runs.end(), '\n'));
}

// A decode longer than what is held is decoded again and folded as it
// arrives: the document is the same, byte for byte.
TEST(BuildWaveformPeaks, ALongDecodeIsReadTwiceIntoTheSameDocument) {
  const test::TempDir dir;
  std::vector<std::int16_t> wave;
  for (int i = 0; i < 777; ++i) wave.push_back(static_cast<std::int16_t>(((i * 104729) % 65536) - 32768));
  const std::string samples = s16le(wave);
  for (const std::uint64_t peaks : {2ULL, 96ULL, 640ULL}) {
    SCOPED_TRACE(peaks);
    const fs::path held = dir / ("held-" + std::to_string(peaks) + ".json");
    // Every build needs a script name of its own, since a .runs file left by an earlier build
    // would spoil the count.
    const fs::path once = changing_ffmpeg(dir, "once-" + std::to_string(peaks), samples, samples);
    ASSERT_TRUE(build_waveform_peaks(once, "/m/a.mp4", held, peaks));
    EXPECT_EQ(runs_of(once), 1u);
    EXPECT_EQ(test::read_file(held), *waveform_peaks_document(samples, peaks));

    // The sound is 777 samples or 1554 bytes. The budgets hold nothing, one and a half samples,
    // and all but the last byte; a single byte over the budget is enough to force the second
    // decode.
    for (const std::size_t budget : {std::size_t{0}, std::size_t{3}, samples.size() - 1}) {
      const fs::path folded = dir / ("folded-" + std::to_string(peaks) + "-" + std::to_string(budget) + ".json");
      const fs::path twice =
          changing_ffmpeg(dir, "twice-" + std::to_string(peaks) + "-" + std::to_string(budget), samples, samples);
      const auto built = build_waveform_peaks(twice, "/m/a.mp4", folded, peaks, budget);
      ASSERT_TRUE(built) << built.error();
      EXPECT_EQ(runs_of(twice), 2u);
      EXPECT_EQ(test::read_file(folded), test::read_file(held));
    }
  }
}

TEST(BuildWaveformPeaks, OtherSamplesOnTheSecondDecodeWriteNoDocument) {
  const test::TempDir dir;
  const fs::path output = dir / "waveforms" / "k-peaks.json";
  const std::string four = s16le({1, 2, 3, 4});
  const std::string five = s16le({1, 2, 3, 4, 5});
  // Five after four overruns the count taken in the first decode, and four after five falls short
  // of it. The budget of 0 forces the second decode.
  for (const auto& [first, later] : {std::pair{four, five}, std::pair{five, four}}) {
    const fs::path ffmpeg = changing_ffmpeg(dir, "changes-" + std::to_string(first.size()), first, later);
    const auto built = build_waveform_peaks(ffmpeg, "/m/a clip.mp4", output, 640, 0);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(),
              "FFmpeg decoded '/m/a clip.mp4' differently a second time while preparing timeline waveform peaks.");
    EXPECT_EQ(test::entries_of(output.parent_path()), std::vector<std::string>{});
  }
}

// Ten hours of sound at 2000 samples a second are 144 MB of samples; what the
// build holds must not grow with them.
TEST(BuildWaveformPeaks, MemoryDoesNotGrowWithTheLengthOfTheSound) {
  const test::TempDir dir;
  const fs::path ffmpeg = dir / "long";
  // 200000000 bytes are 100000000 samples, nearly 14 hours at 2000 a second. `exec` puts head in
  // the shell's place, so no shell stays behind waiting for it.
  test::write_file(ffmpeg, "#!/bin/sh\nexec head -c 200000000 /dev/zero\n");
  fs::permissions(ffmpeg, fs::perms::owner_all);
  const fs::path output = dir / "peaks.json";
  // Growth is measured from here, so this has to stand before the build. The limit of 32 MiB is
  // under a sixth of the decoded bytes, so holding them whole would break it.
  const test::PeakMemoryGrowth growth;
  ASSERT_TRUE(growth.usable());
  const auto built = build_waveform_peaks(ffmpeg, "/m/long.mp4", output, 640);
  ASSERT_TRUE(built) << built.error();
  EXPECT_LT(growth.bytes(), 32u << 20);
  const auto document = nlohmann::json::parse(test::read_file(output));
  // 100000000 / 640 is exactly 156250, so the groups come out full.
  EXPECT_EQ(document["samplesPerPeak"], 156250);
  EXPECT_EQ(document["peakCount"], 640);
  EXPECT_EQ(document["peaks"], nlohmann::json(std::vector<double>(640, 0.0)));
}

TEST(BuildWaveformPeaks, ReadsRealSoundAndFailsOnAFileWithoutIt) {
  const test::TempDir dir;
  // An ASSERT inside the lambda returns from the lambda only: after a failed run the test goes on,
  // and the checks below fail as well.
  const auto make = [&](const std::vector<std::string>& args, const fs::path& out) {
    std::vector<std::string> all = {"-hide_banner", "-v", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(out.native());
    auto run = platform::run_process("/usr/bin/ffmpeg", all);
    ASSERT_TRUE(run && run->exited_cleanly()) << (run ? run->err : "not started");
  };
  // Half a second of full-scale square wave, then half a second of silence.
  make({"-f", "lavfi", "-i", "aevalsrc='if(lt(t,0.5),if(lt(mod(t*100,1),0.5),1,-1),0)':s=8000:d=1", "-c:a",
        "pcm_s16le"},
       dir / "tone.wav");
  make({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=10:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p"},
       dir / "silent.mp4");

  const fs::path peaks = dir / "peaks.json";
  ASSERT_TRUE(build_waveform_peaks("/usr/bin/ffmpeg", dir / "tone.wav", peaks, 100));
  const auto document = nlohmann::json::parse(test::read_file(peaks));
  // One second resampled to 2000 samples a second, over 100 peaks, is 20 samples a peak. Peak 10
  // starts at 0.1 s, inside the square wave, and peak 80 at 0.8 s, inside the silence, both well
  // away from the change at 0.5 s. The loud peak gets a lower bound because resampling may alter
  // its exact height.
  EXPECT_EQ(document["samplesPerPeak"], 20);
  ASSERT_EQ(document["peakCount"], 100);
  EXPECT_GT(document["peaks"][10].get<double>(), 0.9);
  EXPECT_EQ(document["peaks"][80], 0.0);
  // Decoded twice and folded as it arrives, the sound gives the same bytes.
  ASSERT_TRUE(build_waveform_peaks("/usr/bin/ffmpeg", dir / "tone.wav", dir / "folded.json", 100, 0));
  EXPECT_EQ(test::read_file(dir / "folded.json"), test::read_file(peaks));

  // The file has video but no sound. The rest of the message is FFmpeg's own wording, so only the
  // fixed beginning is compared.
  const auto silent = build_waveform_peaks("/usr/bin/ffmpeg", dir / "silent.mp4", dir / "none.json", 640);
  ASSERT_FALSE(silent);
  EXPECT_THAT(silent.error(), ::testing::StartsWith("FFmpeg failed to prepare timeline waveform peaks: "));
  EXPECT_FALSE(fs::exists(dir / "none.json"));
}

}  // namespace
}  // namespace zuvi::timeline
