/*
 * Drives run_ffmpeg and run_ffmpeg_with_progress with small shell scripts in FFmpeg's place, and
 * checks the error texts, the times reported from progress lines, and what cancelling does to the
 * running processes. A script is written into a temporary folder and its path is passed as the
 * program. For the progress variant, a Cancel object supplies the context that carries the cancel
 * question, while a callback receives times in seconds. The context points back into that object,
 * so the object has to outlive the run.
 */
#include "timeline/ffmpeg_run.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/processes.hpp"
#include "support/temp_dir.hpp"
#include "timeline/render_progress.hpp"

namespace zuvi::timeline {
namespace {

namespace fs = std::filesystem;

// A shell script standing in for FFmpeg.
fs::path fake_ffmpeg(const test::TempDir& dir, const std::string& name, const std::string& body) {
  const fs::path path = dir / name;
  test::write_file(path, "#!/bin/sh\n" + body);
  // The script is started as a program through its "#!" line, so it needs the execute bit.
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// Both callbacks of the context capture `this`, so the object must stay alive while a run holds
// its context. The flag is atomic, so it may be set on one thread while another asks.
struct Cancel {
  std::atomic<bool> flag{false};
  std::vector<double> fractions;
  RenderContext context() {
    return {[this] { return flag.load(); }, [this](double f) { fractions.push_back(f); }};
  }
};

const std::string label(label_encode_pictures);

TEST(FfmpegRun, FailuresBecomeTextsNamingTheStep) {
  test::TempDir dir;
  // 5001 characters, two of every three of them multibyte; the first 1200
  // are 400 times the three.
  std::string long_error;
  std::string first_1200;
  // A group is 2 + 3 + 1 = 6 bytes but 3 characters. A cut at 1200 bytes would keep only 200
  // groups, or 600 characters, and fail the comparison.
  for (int i = 0; i < 1667; ++i) long_error += "\xc3\xa9\xe5\xad\x97x";
  for (int i = 0; i < 400; ++i) first_1200 += "\xc3\xa9\xe5\xad\x97x";
  test::write_file(dir / "long.txt", long_error);
  struct Case {
    const char* name;
    std::string script;
    std::string expected;
  };
  // When nothing is left of the error output after trimming, the text ends in a full stop instead
  // of a colon and a message. Byte 0xFF (octal 377) can't occur in UTF-8, so U+FFFD takes its
  // place.
  const Case cases[] = {
      {"the trimmed error output, cut to 1200 characters",
       "printf ' \\n\\t' >&2; cat '" + (dir / "long.txt").native() + "' >&2; printf '\\n ' >&2; exit 1\n",
       "FFmpeg failed to " + label + ": " + first_1200},
      {"only white space", "printf ' \\n\\t \\n' >&2; exit 1\n", "FFmpeg failed to " + label + "."},
      {"invalid bytes shown as replacement characters", "printf 'bad \\377 byte\\n' >&2; exit 3\n",
       "FFmpeg failed to " + label + ": bad \xef\xbf\xbd byte"},
      {"ended by a signal", "kill -9 $$\n", "FFmpeg failed to " + label + "."},
  };
  // The same script goes through both functions, so the two must word a failure alike.
  for (const Case& c : cases) {
    const fs::path ffmpeg = fake_ffmpeg(dir, "ffmpeg", c.script);
    Cancel cancel;
    const RenderContext context = cancel.context();
    EXPECT_EQ(run_ffmpeg(ffmpeg, {"-y"}, label).error(), c.expected) << c.name;
    EXPECT_EQ(run_ffmpeg_with_progress(ffmpeg, {"-y"}, label, context, [](double) {}).error(), c.expected) << c.name;
  }
}

TEST(FfmpegRun, AMissingProgramIsAStartFailure) {
  test::TempDir dir;
  Cancel cancel;
  // Here no process ever ran, so the text has another opening than a failed run and carries the
  // system's error 2.
  const std::string expected =
      "Failed to run FFmpeg for encode the timeline's pictures: No such file or directory (os error 2)";
  EXPECT_EQ(run_ffmpeg(dir / "missing", {"-y"}, label).error(), expected);
  EXPECT_EQ(run_ffmpeg_with_progress(dir / "missing", {"-y"}, label, cancel.context(), [](double) {}).error(),
            expected);
}

TEST(FfmpegRun, ProgressRunPutsItsOwnArgumentsFirstAndReadsOnlyEncodedTimes) {
  test::TempDir dir;
  const fs::path log = dir / "args.txt";
  // The script logs its arguments with a bar after each one, which shows that "in put.mp4" arrives
  // as one argument.
  const fs::path ffmpeg = fake_ffmpeg(dir, "ffmpeg",
                                      "for a in \"$@\"; do printf '%s|' \"$a\"; done > '" + log.native() + "'\n"
                                      "printf 'frame=1\\nout_time_us=1500000\\n'\n"
                                      "printf 'out_time_us= 2000000 \\n'\n"
                                      "printf 'out_time_us=2500000\\r\\n'\n"
                                      "printf 'out_time_us=N/A\\nout_time=00:00:01.000000\\nout_time_ms=1000000\\n'\n"
                                      "printf 'out_time_us=12abc\\nout_time_us=\\nxout_time_us=1\\n'\n"
                                      // A line longer than any read buffer, then one without a line feed.
                                      "head -c 20000 /dev/zero | tr '\\0' 'a'; printf '\\nout_time_us=3000000'\n");
  Cancel cancel;
  std::vector<double> times;
  ASSERT_TRUE(run_ffmpeg_with_progress(ffmpeg, {"-y", "-i", "in put.mp4"}, label, cancel.context(),
                                       [&](double t) { times.push_back(t); }));
  // Microseconds become seconds: 1500000 gives 1.5. Blanks and a carriage return around the number
  // are tolerated. "N/A", "12abc", an empty value and keys other than out_time_us report nothing,
  // and the last line counts even without its line feed.
  EXPECT_EQ(times, (std::vector<double>{1.5, 2, 2.5, 3}));
  EXPECT_EQ(test::read_file(log), "-progress|pipe:1|-nostats|-y|-i|in put.mp4|");
}

TEST(FfmpegRun, CancelBeforeTheRunStartsNothing) {
  test::TempDir dir;
  const fs::path marker = dir / "started";
  const fs::path ffmpeg = fake_ffmpeg(dir, "ffmpeg", "touch '" + marker.native() + "'\n");
  Cancel cancel;
  cancel.flag = true;
  // The marker would appear as soon as the script ran, so its absence shows that the flag is asked
  // before the start.
  EXPECT_EQ(run_ffmpeg_with_progress(ffmpeg, {"-y"}, label, cancel.context(), [](double) {}).error(),
            "timeline-export:cancelled");
  EXPECT_FALSE(fs::exists(marker));
}

TEST(FfmpegRun, CancelDuringTheRunKillsFfmpegAndWhatItStarted) {
  struct Case {
    const char* name;
    std::string after_first_line;
  };
  // FFmpeg either goes on writing progress or falls silent; either way it
  // would exit 0 if left alone.
  const Case cases[] = {
      {"more progress follows", "while :; do printf 'out_time_us=2000000\\n'; sleep 0.05; done\n"},
      {"it falls silent", "wait\n"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const fs::path pids = dir / "pids";
    // The process numbers are written before the first progress line, so the file is complete by
    // the time the callback cancels.
    const fs::path ffmpeg = fake_ffmpeg(dir, "ffmpeg",
                                        "sleep 1000 &\n"
                                        "echo $$ $! > '" + pids.native() + "'\n"
                                        "printf 'out_time_us=1000000\\n'\n" + c.after_first_line + "exit 0\n");
    Cancel cancel;
    std::vector<double> times;
    // The callback cancels on the first time it gets. The looping script goes on printing 2000000,
    // yet no 2 may be reported after that.
    const auto answer = run_ffmpeg_with_progress(ffmpeg, {"-y"}, label, cancel.context(), [&](double t) {
      times.push_back(t);
      cancel.flag = true;
    });
    EXPECT_EQ(answer.error(), "timeline-export:cancelled") << c.name;
    EXPECT_EQ(times, std::vector<double>{1}) << c.name;
    pid_t script = 0;
    pid_t sleeper = 0;
    std::ifstream(pids) >> script >> sleeper;
    // A process number of 0 would make the probe below address the test's own process group and
    // succeed.
    ASSERT_GT(script, 0) << c.name;
    // Signal 0 only asks whether the process exists. A killed but unreaped child still counts as
    // existing, so -1 needs both the kill and the wait.
    EXPECT_EQ(::kill(script, 0), -1) << c.name << ": the script is left unreaped";
    EXPECT_TRUE(test::process_dies(sleeper)) << c.name << ": the script's child survived";
  }
}

// One MiB is more than a pipe normally holds. The script fills standard error before it writes to
// standard output, so a reader that drained standard output first would wait forever on a script
// that is itself blocked.
TEST(FfmpegRun, LargeOutputOnBothStreamsDoesNotStall) {
  test::TempDir dir;
  const fs::path ffmpeg = fake_ffmpeg(dir, "ffmpeg",
                                      "head -c 1048576 /dev/zero >&2\n"
                                      "head -c 1048576 /dev/zero | tr '\\0' 'x'\n"
                                      "printf '\\nout_time_us=1000000\\n'\n");
  Cancel cancel;
  std::vector<double> times;
  EXPECT_TRUE(run_ffmpeg(ffmpeg, {"-y"}, label));
  EXPECT_TRUE(run_ffmpeg_with_progress(ffmpeg, {"-y"}, label, cancel.context(), [&](double t) { times.push_back(t); }));
  EXPECT_EQ(times, std::vector<double>{1});
}

}  // namespace
}  // namespace zuvi::timeline
