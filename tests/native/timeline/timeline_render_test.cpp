// Whole renders with the real FFmpeg over small generated clips: the sound
// is mixed and put beside the pictures, or the pictures are copied alone.
#include "timeline/timeline_render.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/test_home.hpp"
#include "platform/process.hpp"
#include "support/pictures.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"
#include "timeline/plan_clips.hpp"

namespace zuvi::timeline {
namespace {

namespace fs = std::filesystem;
using test::run_tool;
using ::testing::HasSubstr;
using ::testing::Not;

const fs::path ffmpeg = "/usr/bin/ffmpeg";

// Codec, sample rate and channels of every stream, one line each.
std::string streams_of(const fs::path& file) {
  return run_tool("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels", "-of",
                                       "csv=p=0", file.native()});
}

double duration_of(const fs::path& file) {
  return std::stod(run_tool("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                                 "default=noprint_wrappers=1:nokey=1", file.native()}));
}

// Media made once: a 2 s clip with a stereo tone, a 2 s clip without sound
// and a 3 s mono 24 kHz tone.
class TimelineRender : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_ = std::make_unique<test::TempDir>();
    const std::vector<std::string> quiet = {"-y", "-hide_banner", "-loglevel", "error"};
    auto with = [&](std::vector<std::string> rest) {
      std::vector<std::string> args = quiet;
      args.insert(args.end(), rest.begin(), rest.end());
      run_tool(ffmpeg, args);
    };
    with({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
          "-t", "2", "-ac", "2", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
          (*media_ / "sound.mp4").native()});
    with({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30", "-t", "2", "-pix_fmt", "yuv420p", "-c:v", "libx264",
          "-preset", "ultrafast", (*media_ / "silent.mp4").native()});
    with({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=24000", "-t", "3", "-ac", "1",
          (*media_ / "voice.wav").native()});
  }
  static void TearDownTestSuite() { media_.reset(); }
  static fs::path media(const char* name) { return *media_ / name; }

  static RenderPlanClip piece(std::string kind, std::optional<fs::path> file, double start, double duration,
                              double source_in = 0) {
    return test::plan_clip(std::move(kind), std::move(file), start, duration, source_in);
  }

  RenderPlan plan(double duration) const {
    RenderPlan p;
    p.work_folder = work_.path();
    p.export_path = exports_ / "cut.mp4";
    p.width = 320;
    p.height = 240;
    p.fps = 30;
    p.duration_seconds = duration;
    return p;
  }

  RenderContext context() {
    return {[this] { return cancelled_.load(); }, [this](double f) { progress_.push_back(f); }};
  }

  // Starts at 0, never falls, ends with a single 1 right after `before_end`.
  void expect_progress_ends(double before_end) const {
    ASSERT_GE(progress_.size(), 3U);
    EXPECT_EQ(progress_.front(), 0);
    EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
    EXPECT_EQ(progress_.back(), 1);
    EXPECT_EQ(std::count(progress_.begin(), progress_.end(), 1.0), 1);
    EXPECT_DOUBLE_EQ(progress_[progress_.size() - 2], before_end);
  }

  static std::unique_ptr<test::TempDir> media_;
  test::TempDir work_;
  test::TempDir exports_root_;
  fs::path exports_ = exports_root_.path();
  std::atomic<bool> cancelled_{false};
  std::vector<double> progress_;
};

std::unique_ptr<test::TempDir> TimelineRender::media_;

TEST_F(TimelineRender, PicturesWithoutSoundAreCopiedAsTheyAre) {
  RenderPlan p = plan(2);
  p.picture_clips = {piece("video", media("sound.mp4"), 0, 2)};
  const auto outcome = run_timeline_render(ffmpeg, p, context());
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(test::read_file(p.export_path), test::read_file(work_.path() / "pictures-000.mp4"));
  EXPECT_EQ(streams_of(p.export_path), "h264\n");
  expect_progress_ends(0.97);
  EXPECT_EQ(outcome->output.path, p.export_path.native());
  EXPECT_EQ(outcome->output.name, "cut.mp4");
  EXPECT_EQ(outcome->output.kind, "video");
  EXPECT_EQ(outcome->output.size_bytes, fs::file_size(p.export_path));
  EXPECT_EQ(outcome->segment_count, 1U);
  EXPECT_EQ(outcome->skipped_audio_clips, 0U);
}

TEST_F(TimelineRender, SoundClipsWithoutAnAudioStreamLeaveACopyAndAreNotCounted) {
  RenderPlan p = plan(2);
  p.picture_clips = {piece("video", media("silent.mp4"), 0, 2)};
  test::write_file(work_.path() / "unreadable.wav", "not sound");
  p.audio_clips = {piece("video", media("silent.mp4"), 0, 2), piece("audio", work_.path() / "unreadable.wav", 0, 1)};
  const auto outcome = run_timeline_render(ffmpeg, p, context());
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(streams_of(p.export_path), "h264\n");
  expect_progress_ends(0.85);
  EXPECT_EQ(outcome->skipped_audio_clips, 0U);
  EXPECT_FALSE(fs::exists(work_.path() / "timeline-audio.m4a"));
}

TEST_F(TimelineRender, SoundIsMixedBesideThePicturesAndIndexedFirst) {
  // The request's 3 s is kept: the clip lying after it does not lengthen the render.
  RenderPlan p = plan(3);
  p.picture_clips = {piece("video", media("sound.mp4"), 0, 2), piece("image", std::nullopt, 2, 1)};
  p.audio_clips = {piece("video", media("sound.mp4"), 0, 2), piece("audio", media("voice.wav"), 1.5, 1.5, 0.5),
                   // Counted: in range without media. Not counted: after the end, or too short.
                   piece("audio", std::nullopt, 1, 1), piece("audio", std::nullopt, 5, 1),
                   piece("audio", std::nullopt, 1, 0.05)};
  const auto outcome = run_timeline_render(ffmpeg, p, context());
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(streams_of(p.export_path), "h264\naac,48000,2\n");
  EXPECT_NEAR(duration_of(p.export_path), 3, 1.0 / 30);
  const std::string bytes = test::read_file(p.export_path);
  EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
  expect_progress_ends(0.97);
  EXPECT_EQ(outcome->skipped_audio_clips, 1U);
  EXPECT_EQ(outcome->skipped_visual_clips, 1U);
  EXPECT_EQ(outcome->segment_count, 2U);
  EXPECT_EQ(outcome->output.size_bytes, bytes.size());
}

TEST_F(TimelineRender, MoreThan32InputsAreMixedInGroupFiles) {
  RenderPlan p = plan(4);
  p.picture_clips = {piece("image", std::nullopt, 0, 0.1), piece("video", media("silent.mp4"), 0, 2)};
  // 33 pieces that do not continue one another in the source.
  for (int i = 0; i < 33; ++i) p.audio_clips.push_back(piece("audio", media("voice.wav"), i * 0.1, 0.06, (i % 2) * 1.5));
  const auto outcome = run_timeline_render(ffmpeg, p, context());
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(streams_of(work_.path() / "sounds-000.wav"), "pcm_s24le,48000,2\n");
  EXPECT_EQ(streams_of(work_.path() / "sounds-001.wav"), "pcm_s24le,48000,2\n");
  EXPECT_EQ(streams_of(p.export_path), "h264\naac,48000,2\n");
}

TEST_F(TimelineRender, AFailedMixOrCancelEndsTheRenderWithoutProgress1) {
  RenderPlan p = plan(2);
  p.picture_clips = {piece("video", media("silent.mp4"), 0, 2)};
  p.audio_clips = {piece("audio", media("voice.wav"), 0, 1)};
  // The mix cannot write where a folder stands.
  fs::create_directory(work_.path() / "timeline-audio.m4a");
  const auto failed = run_timeline_render(ffmpeg, p, context());
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error(), HasSubstr("FFmpeg failed to mix timeline audio"));
  EXPECT_THAT(progress_, Not(::testing::Contains(1.0)));
  EXPECT_FALSE(fs::exists(p.export_path));

  fs::remove(work_.path() / "timeline-audio.m4a");
  progress_.clear();
  // Cancelled once the pictures are done: the mix beside them ends or is
  // ended, and nothing is exported.
  auto ctx = context();
  ctx.progress = [this](double f) {
    progress_.push_back(f);
    if (f == 0.85) cancelled_ = true;
  };
  EXPECT_EQ(run_timeline_render(ffmpeg, p, ctx).error(), "timeline-export:cancelled");
  EXPECT_THAT(progress_, Not(::testing::Contains(1.0)));
  EXPECT_TRUE(test::entries_of(exports_).empty());
}

// A picture reaches FFmpeg as the very file named: a name that FFmpeg would
// read as a frame-number pattern (as names taken from URLs keep their "%20")
// renders its own picture, never a numbered sibling nor nothing, and a GIF
// (also one named .png) renders its first frame as the still.
TEST_F(TimelineRender, EveryPictureRendersItsOwnFileAndAGifItsFirstFrame) {
  const test::TempDir pictures;
  const test::TempDir temporary;
  test::ScopedEnv env;
  env.set("TMPDIR", temporary.path().native());
  const fs::path folder = pictures.path();
  test::make_still(folder / "red.png", "red");
  test::make_still(folder / "blue.png", "blue");
  test::make_gif(folder / "wave.gif", "lime", "red");
  const auto copy = [&](const char* made, const fs::path& name) {
    fs::create_directories(name.parent_path());
    fs::copy_file(folder / made, name);
  };
  copy("red.png", folder / "%03d.png");
  for (const char* sibling : {"000.png", "001.png", "002.png"}) copy("blue.png", folder / sibling);
  copy("red.png", folder / "my%20dog.png");
  for (const std::string& sibling : {"my" + std::string(20, '0') + "dog.png", std::string("my0dog.png")}) {
    copy("blue.png", folder / sibling);
  }
  copy("red.png", folder / "50%d" / "still.png");
  copy("blue.png", folder / "500" / "still.png");
  copy("wave.gif", folder / "gif in disguise.png");
  copy("wave.gif", folder / "wave%d.gif");
  copy("blue.png", folder / "wave0.gif");

  struct Case {
    fs::path picture;
    std::string colour;
  };
  const std::vector<Case> cases = {
      {folder / "%03d.png", "red"},           {folder / "my%20dog.png", "red"},
      {folder / "50%d" / "still.png", "red"}, {folder / "wave.gif", "green"},
      {folder / "gif in disguise.png", "green"}, {folder / "wave%d.gif", "green"},
  };
  std::vector<fs::path> exports;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].picture);
    RenderPlan p = plan(1);
    p.width = 64;
    p.height = 64;
    p.fps = 10;
    p.export_path = exports_ / ("cut-" + std::to_string(i) + ".mp4");
    p.picture_clips = {piece("image", cases[i].picture, 0, 1)};
    // A sound clip on the picture makes the probe read it too.
    p.audio_clips = {piece("video", cases[i].picture, 0, 1)};
    const auto outcome = run_timeline_render(ffmpeg, p, context());
    ASSERT_TRUE(outcome) << outcome.error();
    exports.push_back(p.export_path);
  }
  // The last frame of each: the GIF's second frame would have shown by then.
  const std::vector<std::string> colours = test::colours_at(exports, 9);
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(colours[i], cases[i].colour) << cases[i].picture;
  // The links that carried the names went with the render.
  EXPECT_TRUE(fs::is_empty(temporary.path()));
}

// FFmpeg behind a script that notes the file each run writes (its last
// argument), and that fails the mux after writing part of its output once
// told to: the export's name is never written by FFmpeg itself.
class StagedExport : public TimelineRender {
 protected:
  void SetUp() override {
    wrapper_ = tools_ / "ffmpeg";
    test::write_file(wrapper_, "#!/bin/sh\n"
                               "for last; do :; done\n"
                               "printf '%s\\n' \"$last\" >> '" + (tools_ / "outputs.log").native() + "'\n"
                               "case \" $* \" in *\" +faststart \"*)\n"
                               "  if [ -e '" + (tools_ / "fail-mux").native() + "' ]; then printf partial > \"$last\"; exit 1; fi;;\n"
                               "esac\n"
                               "exec /usr/bin/ffmpeg \"$@\"\n");
    fs::permissions(wrapper_, fs::perms::owner_all);
  }

  // Each report with whether a file held the export's name at that moment, and its size.
  struct Report {
    double fraction;
    bool exported;
    std::uintmax_t size;
  };
  RenderContext watching(const fs::path& export_path) {
    return {[] { return false; }, [this, export_path](double f) {
              std::error_code absent;
              const std::uintmax_t size = fs::file_size(export_path, absent);
              reports_.push_back({f, !absent, absent ? 0 : size});
            }};
  }
  [[nodiscard]] std::vector<std::string> outputs_written() const {
    std::vector<std::string> lines;
    std::istringstream log(test::read_file(tools_ / "outputs.log"));
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
  }

  test::TempDir tools_;
  fs::path wrapper_;
  std::vector<Report> reports_;
};

TEST_F(StagedExport, TheExportTakesItsNameWholeJustBeforeTheLastReport) {
  struct Case {
    const char* name;
    bool sound;
  };
  for (const Case& c : {Case{"pictures alone", false}, Case{"pictures and sound", true}}) {
    SCOPED_TRACE(c.name);
    reports_.clear();
    test::TempDir exports;
    RenderPlan p = plan(2);
    p.export_path = exports.path() / "cut.mp4";
    p.picture_clips = {piece("video", media("silent.mp4"), 0, 2)};
    if (c.sound) p.audio_clips = {piece("audio", media("voice.wav"), 0, 2)};
    const auto outcome = run_timeline_render(wrapper_, p, watching(p.export_path));
    ASSERT_TRUE(outcome) << outcome.error();

    ASSERT_GE(reports_.size(), 2U);
    const Report last = reports_.back();
    EXPECT_EQ(last.fraction, 1);
    EXPECT_TRUE(last.exported);
    EXPECT_EQ(last.size, fs::file_size(p.export_path));
    for (std::size_t i = 0; i + 1 < reports_.size(); ++i) {
      EXPECT_FALSE(reports_[i].exported) << "a file under the export's name at " << reports_[i].fraction;
    }
    EXPECT_DOUBLE_EQ(reports_[reports_.size() - 2].fraction, 0.97);
    EXPECT_THAT(outputs_written(), Not(::testing::Contains(p.export_path.native())));
    EXPECT_EQ(test::entries_of(exports.path()), std::vector<std::string>{"cut.mp4"});
    EXPECT_EQ(streams_of(p.export_path), c.sound ? "h264\naac,48000,2\n" : "h264\n");
  }
}

TEST_F(StagedExport, AFailedMuxLeavesNothingInTheExportFolder) {
  test::write_file(tools_ / "fail-mux", "");
  RenderPlan p = plan(2);
  p.picture_clips = {piece("video", media("silent.mp4"), 0, 2)};
  p.audio_clips = {piece("audio", media("voice.wav"), 0, 2)};
  const auto failed = run_timeline_render(wrapper_, p, watching(p.export_path));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "FFmpeg failed to mux timeline audio.");
  EXPECT_TRUE(test::entries_of(exports_).empty());
  ASSERT_FALSE(reports_.empty());
  EXPECT_LT(reports_.back().fraction, 1);
}

// The name was free when the render was planned; a file that took it while
// the render ran is kept, and the export takes the next free name.
TEST_F(StagedExport, AFileThatTookTheNameMeanwhileIsKept) {
  RenderPlan p = plan(2);
  p.picture_clips = {piece("video", media("silent.mp4"), 0, 2)};
  test::write_file(p.export_path, "someone else's");
  const auto outcome = run_timeline_render(wrapper_, p, watching(p.export_path));
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(test::read_file(p.export_path), "someone else's");
  EXPECT_EQ(outcome->output.path, (exports_ / "cut_2.mp4").native());
  EXPECT_EQ(outcome->output.name, "cut_2.mp4");
  EXPECT_EQ(streams_of(exports_ / "cut_2.mp4"), "h264\n");
  EXPECT_EQ(test::entries_of(exports_), (std::vector<std::string>{"cut.mp4", "cut_2.mp4"}));
}

}  // namespace
}  // namespace zuvi::timeline
