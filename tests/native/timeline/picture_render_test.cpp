/*
 * Renders small timelines with the real FFmpeg and inspects the resulting files with ffprobe. Each
 * test fills a plan with clips cut from media shared by the suite, hands it to render_pictures
 * with a work folder, and checks the result, the files left behind and the reported progress. The
 * fixture's cancelled flag and progress list are what the render sees through its context, so a
 * test steers or observes a render through them. One test swaps FFmpeg for a small script to reach
 * a failure of the join.
 */
#include "timeline/picture_render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "support/temp_dir.hpp"
#include "support/processes.hpp"
#include "timeline/plan_clips.hpp"

namespace zuvi::timeline {
namespace {

namespace fs = std::filesystem;
using test::run_tool;

const fs::path ffmpeg = "/usr/bin/ffmpeg";

// What ffprobe says of the first video stream: codec, pixel format, size and
// the frames it decoded.
std::string probe(const fs::path& video) {
  return run_tool("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                                       "stream=codec_name,pix_fmt,width,height,nb_read_frames", "-of",
                                       "default=noprint_wrappers=1", video.native()});
}

// The lines follow ffprobe's own field order, not the order in which probe names the fields.
std::string probe_expecting(std::uint64_t frames) {
  return "codec_name=h264\nwidth=854\nheight=480\npix_fmt=yuv420p\nnb_read_frames=" + std::to_string(frames) + "\n";
}

// Media made once for every test: a 4 s test pattern and a portrait still.
class PictureRender : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder must exist first, since clip() and still() build their paths from it. Neither
    // source has the 854x480 of the plan, so each render also has to scale and pad.
    media_ = std::make_unique<test::TempDir>();
    run_tool(ffmpeg, {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30",
                      "-t", "4", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", clip().native()});
    run_tool(ffmpeg, {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=200x300",
                      "-frames:v", "1", still().native()});
  }
  static void TearDownTestSuite() { media_.reset(); }
  static fs::path clip() { return *media_ / "clip.mp4"; }
  static fs::path still() { return *media_ / "still.png"; }

  static RenderPlanClip piece(std::string kind, std::optional<fs::path> media, double start, double duration,
                              double source_in = 0) {
    return test::plan_clip(std::move(kind), std::move(media), start, duration, source_in);
  }

  RenderPlan plan(const fs::path& work) const {
    RenderPlan p;
    p.work_folder = work;
    p.width = 854;
    p.height = 480;
    p.fps = 30;
    // Longer than the clips of any test here, so the end of the last clip decides the length.
    p.duration_seconds = 60;
    return p;
  }

  RenderContext context() {
    // Both callbacks refer to the fixture: the flag is read afresh at each call, and progress from
    // several renders in one test piles up in one list.
    return {[this] { return cancelled; }, [this](double f) { progress.push_back(f); }};
  }

  static void expect_climbs_to(const std::vector<double>& progress, double band) {
    // front() and back() are undefined on an empty list, so this check has to end the function.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), band);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  }

  bool cancelled = false;
  std::vector<double> progress;
  static std::unique_ptr<test::TempDir> media_;
};

std::unique_ptr<test::TempDir> PictureRender::media_;

TEST_F(PictureRender, OneWindowIsTheVideoWithoutAJoin) {
  test::TempDir work;
  RenderPlan p = plan(work.path());
  // 1 s of the clip from 0.5 s, 0.5 s black, 0.5 s still: the request of 60 s
  // shrinks to the last end.
  p.picture_clips = {piece("image", still(), 1.5, 0.5), piece("video", clip(), 0, 1, 0.5)};
  const auto render = render_pictures(ffmpeg, p, context());
  ASSERT_TRUE(render.has_value()) << render.error();
  EXPECT_EQ(render->video, work / "pictures-000.mp4");
  EXPECT_EQ(test::entries_of(work.path()), std::vector<std::string>{"pictures-000.mp4"});
  EXPECT_EQ(render->segments.size(), 3u);
  EXPECT_EQ(render->duration, 2);
  EXPECT_EQ(render->skipped_visual_clips, 0u);
  EXPECT_EQ(probe(render->video), probe_expecting(60));
  expect_climbs_to(progress, 0.97);
}

TEST_F(PictureRender, WindowsJoinInAFolderWithAwkwardCharacters) {
  test::TempDir root;
  // Quotes, backslashes and line feeds would break a list of whole paths;
  // '?' and '#' would break names resolved against the list's path.
  const fs::path work = root / "it's a \\ back\nslash ?x #2";
  fs::create_directories(work);
  RenderPlan p = plan(work);
  // Sixteen 0.1 s pieces that continue one another in the source, with
  // 0.1 s of black between them: 31 segments on one input.
  for (int i = 0; i < 16; ++i) p.picture_clips.push_back(piece("video", clip(), i * 0.2, 0.1, i * 0.1));
  // Has no media, so it is counted as skipped and adds no segment.
  p.picture_clips.push_back(piece("video", std::nullopt, 0.25, 0.1));
  // Ends at 1 s, before the last picture at 3.1 s, so it leaves the length alone and only lowers
  // the progress band to 0.85.
  p.audio_clips = {piece("audio", clip(), 0, 1)};
  const auto render = render_pictures(ffmpeg, p, context());
  ASSERT_TRUE(render.has_value()) << render.error();
  EXPECT_EQ(render->segments.size(), 31u);
  EXPECT_EQ(render->skipped_visual_clips, 1u);
  EXPECT_EQ(render->video, work / "timeline-video.mp4");
  EXPECT_EQ(test::read_file(work / "segments.txt"), "file 'pictures-000.mp4'\nfile 'pictures-001.mp4'");
  EXPECT_EQ(probe(work / "pictures-001.mp4"), probe_expecting(3));
  EXPECT_EQ(probe(render->video), probe_expecting(93));
  expect_climbs_to(progress, 0.85);
}

TEST_F(PictureRender, FailuresEndTheRenderWithTheirText) {
  test::TempDir work;
  RenderPlan p = plan(work.path());
  EXPECT_EQ(render_pictures(ffmpeg, p, context()).error(), "timeline-export:no-pictures");
  // A plan without pictures fails before any progress is reported.
  EXPECT_TRUE(progress.empty());

  p.picture_clips = {piece("video", std::nullopt, 0, 1)};
  EXPECT_EQ(render_pictures(ffmpeg, p, context()).error(), "timeline-export:media-missing");

  p.picture_clips = {piece("video", clip(), 0, 1)};
  cancelled = true;
  EXPECT_EQ(render_pictures(ffmpeg, p, context()).error(), "timeline-export:cancelled");
  // Cancelled from the start, the render leaves no file in its folder.
  EXPECT_TRUE(test::entries_of(work.path()).empty());
  cancelled = false;

  test::write_file(work / "not-video.mp4", "plain text");
  p.picture_clips = {piece("video", work / "not-video.mp4", 0, 1)};
  const auto failed = render_pictures(ffmpeg, p, context());
  EXPECT_TRUE(failed.error().starts_with("FFmpeg failed to encode the timeline's pictures: ")) << failed.error();
}

TEST_F(PictureRender, AListThatCannotBeWrittenEndsTheJoin) {
  test::TempDir work;
  // A stand-in that makes each window file without encoding anything.
  const fs::path fake = work / "ffmpeg";
  // The loop ends with the last argument in the variable, which is the output path, and the script
  // creates that file empty.
  test::write_file(fake, "#!/bin/sh\nfor a; do last=$a; done\n: > \"$last\"\n");
  fs::permissions(fake, fs::perms::owner_all);
  // A folder with the list's name makes opening the list for writing fail; 21 is the Linux number
  // for "Is a directory".
  fs::create_directory(work / "segments.txt");
  RenderPlan p = plan(work.path());
  // Thirteen stills need thirteen inputs, one more than a window takes, so there are two windows
  // and a join is needed.
  for (int i = 0; i < 13; ++i) p.picture_clips.push_back(piece("image", still(), i, 1));
  EXPECT_EQ(render_pictures(fake, p, context()).error(),
            "Failed to write FFmpeg concat list: Is a directory (os error 21)");
  // The second window file shows that both encodes had finished before the list failed; the joined
  // video was not started.
  EXPECT_TRUE(fs::exists(work / "pictures-001.mp4"));
  EXPECT_FALSE(fs::exists(work / "timeline-video.mp4"));
}

}  // namespace
}  // namespace zuvi::timeline
