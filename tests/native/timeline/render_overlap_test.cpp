// The two halves of a render at once, driven by a stand-in FFmpeg whose runs
// wait on marker files: the sound is probed (each file once, the files at
// the same time) and mixed while the pictures encode, a cancel or a failure
// of either half ends every run, and the bar never runs ahead of the
// pictures.
#include "timeline/timeline_render.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "timeline/plan_clips.hpp"

namespace zuvi::timeline {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ::testing::DoubleEq;
using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Every run writes its pid under its step's name. The picture encode and the
// mix report progress until their "finish-..." marker appears (at most 30 s,
// so that a render that never overlaps still ends), the mix then 5 s of
// encoded time; the mix first waits (at most 20 s) for the encode to have
// started, however slow the machine, and marks whether it still runs. The mix fails at once when "mix-fails" exists; the encode
// fails once the mix runs when "encode-fails" exists. A probe describes a
// stereo file after waiting (at most 5 s) for a second probe to start; one
// that ran alone leaves "alone".
constexpr const char* stand_in = R"sh(#!/bin/sh
dir=$(dirname "$0")
for last; do :; done
report_until() {
  i=0
  while [ ! -e "$dir/$1" ] && [ $i -lt 600 ]; do echo "out_time_us=$((i * 10000))"; i=$((i + 1)); sleep 0.05; done
}
case " $* " in
*" libx264 "*)
  echo $$ > "$dir/encode.pid.new" && mv "$dir/encode.pid.new" "$dir/encode.pid"
  if [ -e "$dir/encode-fails" ]; then
    i=0
    while [ ! -e "$dir/mix.pid" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i + 1)); done
    echo "cannot encode" >&2; exit 1
  fi
  report_until finish-encode
  : > "$last";;
*amix*)
  echo $$ > "$dir/mix.pid.new" && mv "$dir/mix.pid.new" "$dir/mix.pid"
  i=0
  while [ ! -e "$dir/encode.pid" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i + 1)); done
  if kill -0 "$(cat "$dir/encode.pid")" 2>/dev/null; then : > "$dir/mix-overlapped"; fi
  if [ -e "$dir/mix-fails" ]; then echo "no room for the mix" >&2; exit 1; fi
  report_until finish-mix
  echo "out_time_us=2000000"
  echo "out_time_us=5000000"
  : > "$last"
  : > "$dir/mix-done";;
*" +faststart "*)
  : > "$last";;
*)
  echo "$last" >> "$dir/probes.log"
  i=0
  while [ "$(wc -l < "$dir/probes.log")" -lt 2 ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
  [ "$(wc -l < "$dir/probes.log")" -lt 2 ] && : > "$dir/alone"
  echo "Input #0, wav, from '$last':" >&2
  echo "  Duration: 00:00:10.00, bitrate: 1536 kb/s" >&2
  echo "  Stream #0:0: Audio: pcm_s16le, 48000 Hz, stereo, s16, 1536 kb/s" >&2
  exit 1;;
esac
)sh";

bool process_gone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

class RenderOverlap : public ::testing::Test {
 protected:
  void SetUp() override {
    ffmpeg_ = tools_ / "ffmpeg";
    test::write_file(ffmpeg_, stand_in);
    fs::permissions(ffmpeg_, fs::perms::owner_all);
    for (const char* name : {"a.mp4", "b.wav"}) test::write_file(media_ / name, "media");
  }

  // 10 s of one picture clip; sound from both files, each heard twice.
  [[nodiscard]] RenderPlan plan() const {
    RenderPlan p;
    p.work_folder = work_.path();
    p.export_path = exports_.path() / "cut.mp4";
    p.width = 320;
    p.height = 240;
    p.fps = 30;
    p.duration_seconds = 10;
    p.picture_clips = {test::plan_clip("video", media_ / "a.mp4", 0, 10)};
    p.audio_clips = {test::plan_clip("video", media_ / "a.mp4", 0, 5), test::plan_clip("audio", media_ / "b.wav", 1, 2),
                     test::plan_clip("video", media_ / "a.mp4", 5, 5, 7), test::plan_clip("audio", media_ / "b.wav", 6, 2)};
    return p;
  }

  RenderContext context() {
    return {[this] { return cancelled_.load(); }, [this](double f) { progress_.push_back(f); }};
  }

  [[nodiscard]] bool marked(const char* name) const { return fs::exists(tools_.path() / name); }
  void mark(const char* name) const { test::write_file(tools_.path() / name, ""); }
  // Waits (at most 20 s) for the marker.
  [[nodiscard]] bool wait_for(const char* name) const {
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (!marked(name)) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  [[nodiscard]] pid_t pid_of(const char* name) const {
    return static_cast<pid_t>(std::stol(test::read_file(tools_.path() / name)));
  }
  [[nodiscard]] std::vector<std::string> probed() const {
    std::vector<std::string> lines;
    std::istringstream log(test::read_file(tools_.path() / "probes.log"));
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
  }

  test::TempDir tools_;
  test::TempDir media_;
  test::TempDir work_;
  test::TempDir exports_;
  fs::path ffmpeg_;
  std::atomic<bool> cancelled_{false};
  std::vector<double> progress_;
};

TEST_F(RenderOverlap, TheSoundIsProbedOnceAFileAndMixedWhileThePicturesEncode) {
  // The pictures go on until the mix is through, so all its progress comes
  // while the picture band is still filling.
  std::thread finisher([this] {
    if (wait_for("mix-done")) mark("finish-encode");
  });
  mark("finish-mix");
  const auto outcome = run_timeline_render(ffmpeg_, plan(), context());
  mark("finish-encode");
  finisher.join();
  ASSERT_TRUE(outcome) << outcome.error();

  EXPECT_THAT(probed(), UnorderedElementsAre((media_ / "a.mp4").native(), (media_ / "b.wav").native()));
  EXPECT_FALSE(marked("alone")) << "the probes ran one after the other";
  EXPECT_TRUE(marked("mix-overlapped"));
  // The mix reported while the pictures encoded: its latest value is held
  // until the picture band is full (after the window, and after the join).
  ASSERT_GE(progress_.size(), 5U);
  EXPECT_EQ(progress_.front(), 0);
  EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
  const auto band = std::find(progress_.begin(), progress_.end(), 0.85);
  ASSERT_NE(band, progress_.end());
  EXPECT_THAT(std::vector<double>(band, progress_.end()),
              ElementsAre(0.85, 0.85, DoubleNear(0.85 + 0.5 * 0.12, 1e-9), DoubleEq(0.97), 1.0));
  EXPECT_EQ(outcome->output.path, plan().export_path.native());
}

TEST_F(RenderOverlap, ACancelWhileBothHalvesRunEndsEveryRunAndLeavesNoExport) {
  auto render = std::async(std::launch::async, [this] { return run_timeline_render(ffmpeg_, plan(), context()); });
  const bool both_ran = wait_for("encode.pid") && wait_for("mix.pid");
  cancelled_ = true;
  const auto started = Clock::now();
  const auto outcome = render.get();
  ASSERT_TRUE(both_ran) << "the mix did not run beside the encode";
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "timeline-export:cancelled");
  EXPECT_TRUE(process_gone(pid_of("encode.pid")));
  EXPECT_TRUE(process_gone(pid_of("mix.pid")));
  EXPECT_TRUE(test::entries_of(exports_.path()).empty());
  EXPECT_THAT(progress_, ::testing::Not(::testing::Contains(1.0)));
}

TEST_F(RenderOverlap, AMixThatFailsWhileThePicturesEncodeEndsThemWithItsError) {
  mark("mix-fails");
  const auto started = Clock::now();
  const auto outcome = run_timeline_render(ffmpeg_, plan(), context());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "FFmpeg failed to mix timeline audio: no room for the mix");
  EXPECT_TRUE(marked("mix-overlapped"));
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(20));
  EXPECT_TRUE(process_gone(pid_of("encode.pid")));
  EXPECT_TRUE(test::entries_of(exports_.path()).empty());
  EXPECT_TRUE(std::all_of(progress_.begin(), progress_.end(), [](double f) { return f < 0.85; }));
}

TEST_F(RenderOverlap, APictureFailureStopsTheMixAndIsTheAnswer) {
  mark("encode-fails");
  const auto outcome = run_timeline_render(ffmpeg_, plan(), context());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "FFmpeg failed to encode the timeline's pictures: cannot encode");
  ASSERT_TRUE(marked("mix.pid")) << "the mix did not run beside the encode";
  EXPECT_TRUE(process_gone(pid_of("mix.pid")));
  EXPECT_FALSE(marked("mix-done"));
  EXPECT_TRUE(test::entries_of(exports_.path()).empty());
  EXPECT_TRUE(std::all_of(progress_.begin(), progress_.end(), [](double f) { return f < 0.85; }));
}

}  // namespace
}  // namespace zuvi::timeline
