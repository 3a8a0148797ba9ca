/*
 * Checks the planning of a timeline's pictures as pure data, without running FFmpeg. Clips are
 * sorted and the duration settled, then they become a gapless run of black, image and video
 * segments counted in frames. That run is cut into windows, and each window becomes one filter
 * graph with its argument list; a concat list names the window files for the join. The expected
 * graphs and arguments are written out in full, so a change of one character in the planner's
 * output shows up here. Segments index into the whole run, while labels inside a graph count from
 * the window's start.
 */
#include "timeline/picture_plan.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "timeline/ffmpeg_text.hpp"
#include "timeline/plan_clips.hpp"

namespace zuvi::timeline {
namespace {

RenderPlanClip clip(std::string kind, std::optional<std::string> media, double start, double duration,
                    double source_in = 0, std::optional<double> source_out = std::nullopt) {
  std::optional<std::filesystem::path> path;
  if (media) path = *media;
  return test::plan_clip(std::move(kind), std::move(path), start, duration, source_in, source_out);
}

// Turns a segment into one line, such as "video /m/v.mp4 60 @0.000", so that whole lists compare
// as text and a failure is readable. The number is frames; the in-point has three decimals, so
// differences well below a millisecond do not show.
std::string describe(const PictureSegment& segment) {
  if (const auto* black = std::get_if<BlackSegment>(&segment)) return "black " + std::to_string(black->frames);
  if (const auto* image = std::get_if<ImageSegment>(&segment)) {
    return "image " + image->path.native() + " " + std::to_string(image->frames);
  }
  const auto& video = std::get<VideoSegment>(segment);
  return "video " + video.path.native() + " " + std::to_string(video.frames) + " @" +
         fixed_text(video.source_in_seconds, 3);
}

std::vector<std::string> describe_all(const std::vector<PictureSegment>& segments) {
  std::vector<std::string> out;
  for (const auto& s : segments) out.push_back(describe(s));
  return out;
}

// Negative values and NaN give 0, and values too large for 64 bits give the maximum, since
// converting such doubles directly is undefined in C++. 59.985 is 1.9995 s at 30 frames a second.
TEST(PicturePlan, NearestCountRoundsHalvesAwayFromZeroAndSaturates) {
  const std::pair<double, std::uint64_t> cases[] = {
      {0.5, 1},
      {1.5, 2},
      {2.4999, 2},
      {59.985, 60},
      {0, 0},
      {-3, 0},
      {std::nan(""), 0},
      {1e30, std::numeric_limits<std::uint64_t>::max()},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<std::uint64_t>::max()},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(nearest_count(value), expected) << value;
}

TEST(PicturePlan, TimingSortsStablyAndShortensToTheLatestClipEnd) {
  RenderPlan plan;
  // The request of 20 s is longer than the clips, whose latest end is 4 + 2 = 6 s.
  plan.duration_seconds = 20;
  plan.picture_clips = {clip("video", "/m/b.mp4", 4, 2), clip("video", "/m/a.mp4", 0, 4),
                        clip("image", "/m/c.png", 4, 1)};
  auto timing = prepare_picture_timing(plan);
  ASSERT_TRUE(timing.has_value());
  ASSERT_EQ(timing->clips.size(), 3u);
  EXPECT_EQ(timing->clips[0].media_path->native(), "/m/a.mp4");
  EXPECT_EQ(timing->clips[1].media_path->native(), "/m/b.mp4");  // equal starts keep the plan's order
  EXPECT_EQ(timing->clips[2].media_path->native(), "/m/c.png");
  EXPECT_EQ(timing->duration, 6);
  // The band is the share of progress the picture render may fill: 0.97 with no audio clips, 0.85
  // once there is one.
  EXPECT_EQ(timing->band, 0.97);

  // An audio clip ending later is part of the render.
  plan.audio_clips = {clip("audio", "/m/s.wav", 2, 10)};
  // The audio ends at 2 + 10 = 12 s, still below the requested 20 s.
  timing = prepare_picture_timing(plan);
  ASSERT_TRUE(timing.has_value());
  EXPECT_EQ(timing->duration, 12);
  EXPECT_EQ(timing->total, 12);
  EXPECT_EQ(timing->band, 0.85);

  // A shorter request stays; a timeline that ends at or before 0 keeps the request.
  plan.duration_seconds = 5;
  EXPECT_EQ(prepare_picture_timing(plan)->duration, 5);
  plan.audio_clips.clear();
  // This clip ends at -3 + 2 = -1 s, which gives no usable end to shorten to.
  plan.picture_clips = {clip("video", "/m/a.mp4", -3, 2)};
  EXPECT_EQ(prepare_picture_timing(plan)->duration, 5);
  plan.duration_seconds = 0;
  // The total has a floor of 0.001, so a duration of 0 does not make it zero.
  EXPECT_EQ(prepare_picture_timing(plan)->total, 0.001);

  plan.picture_clips.clear();
  // Audio alone is not enough: without a picture clip the timing itself is an error.
  plan.audio_clips = {clip("audio", "/m/s.wav", 0, 3)};
  EXPECT_EQ(prepare_picture_timing(plan).error(), "timeline-export:no-pictures");
}

TEST(PicturePlan, SegmentListFillsGapsTrimsOverlapsAndSkipsClipsWithoutMedia) {
  struct Case {
    const char* name;
    std::vector<RenderPlanClip> clips;
    double duration;
    std::vector<std::string> segments;
    // Counts only clips that have no media. Clips dropped as late, covered or too short leave it
    // at 0.
    std::size_t skipped = 0;
  };
  // Counts are at 30 frames a second. In the overlap case the second clip spans 2 s to 5 s but the
  // cursor is at 3 s, so its in-point moves from 0.5 to 1.5 and 2 s, or 60 frames, remain. With
  // in-point 1 and out-point 3 a 5 s clip yields 60 frames, and black fills the other 90. The tiny
  // clip is 0.01 x 30 = 0.3 frames, which rounds to 0.
  const Case cases[] = {
      {"a leading gap is black", {clip("video", "/m/v.mp4", 2, 2)}, 4, {"black 60", "video /m/v.mp4 60 @0.000"}},
      {"a gap of 0.005 s gets no filler and the clip starts at the cursor",
       {clip("video", "/m/a.mp4", 0, 2), clip("video", "/m/b.mp4", 2.005, 0.995)},
       3,
       {"video /m/a.mp4 60 @0.000", "video /m/b.mp4 30 @0.000"}},
      {"an overlap of 1 s moves the source in-point by 1 s",
       {clip("video", "/m/a.mp4", 0, 3), clip("video", "/m/b.mp4", 2, 3, 0.5)},
       5,
       {"video /m/a.mp4 90 @0.000", "video /m/b.mp4 60 @1.500"}},
      {"the source out-point limits the piece and the tail is black",
       {clip("video", "/m/a.mp4", 0, 5, 1, 3)},
       5,
       {"video /m/a.mp4 60 @1.000", "black 90"}},
      {"a clip without media is counted and its time is black",
       {clip("video", std::nullopt, 0, 2), clip("image", "/m/p.png", 2, 1)},
       3,
       {"black 60", "image /m/p.png 30"},
       1},
      {"only \"image\" exactly is a still picture",
       {clip("Image", "/m/p.png", 0, 1), clip("image", "/m/q.png", 1, 1)},
       2,
       {"video /m/p.png 30 @0.000", "image /m/q.png 30"}},
      {"clips at or past the duration and clips already covered are dropped",
       {clip("video", "/m/a.mp4", 0, 3), clip("video", "/m/covered.mp4", 1, 1), clip("video", "/m/late.mp4", 3, 2)},
       3,
       {"video /m/a.mp4 90 @0.000"}},
      {"a clip shorter than half a frame is skipped without moving the cursor",
       {clip("video", "/m/a.mp4", 0, 1), clip("video", "/m/tiny.mp4", 1, 0.01), clip("video", "/m/b.mp4", 1, 1)},
       2,
       {"video /m/a.mp4 30 @0.000", "video /m/b.mp4 30 @0.000"}},
  };
  for (const Case& c : cases) {
    const auto list = build_segment_list(c.clips, c.duration, 30);
    ASSERT_TRUE(list.has_value()) << c.name << ": " << list.error();
    EXPECT_EQ(describe_all(list->segments), c.segments) << c.name;
    EXPECT_EQ(list->skipped, c.skipped) << c.name;
  }
}

// A list with nothing but black is an error. The first clip lies inside the duration but has no
// media; the second starts exactly at the end of 3 s, and the third rounds to 0 frames, so those
// two count as no pictures.
TEST(PicturePlan, SegmentListWithoutMediaSegmentsNamesWhy) {
  EXPECT_EQ(build_segment_list({clip("video", std::nullopt, 0, 2)}, 2, 30).error(), "timeline-export:media-missing");
  EXPECT_EQ(build_segment_list({clip("video", "/m/a.mp4", 3, 2)}, 3, 30).error(), "timeline-export:no-pictures");
  EXPECT_EQ(build_segment_list({clip("video", "/m/a.mp4", 0, 0.01)}, 3, 30).error(), "timeline-export:no-pictures");
}

// Each image has a path of its own and so needs an input of its own.
std::vector<PictureSegment> images(std::size_t count) {
  std::vector<PictureSegment> out;
  for (std::size_t i = 0; i < count; ++i) out.emplace_back(ImageSegment{"/m/" + std::to_string(i) + ".png", 30});
  return out;
}

// Returns the window sizes and checks on the way that the windows follow one another without a gap
// or overlap and reach the last segment. It uses EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::vector<std::size_t> window_sizes(const std::vector<PictureSegment>& segments) {
  std::vector<std::size_t> sizes;
  std::size_t next = 0;
  for (const PictureWindow& w : plan_windows(segments, 30)) {
    EXPECT_EQ(w.first, next);
    next = w.first + w.count;
    sizes.push_back(w.count);
  }
  EXPECT_EQ(next, segments.size());
  return sizes;
}

TEST(PicturePlan, WindowsHoldAtMostThirtySegmentsAndTwelveInputs) {
  // Black fillers need no input and count as segments.
  std::vector<PictureSegment> blacks(31, BlackSegment{30});
  EXPECT_EQ(window_sizes(blacks), (std::vector<std::size_t>{30, 1}));
  EXPECT_EQ(window_sizes(images(13)), (std::vector<std::size_t>{12, 1}));
  EXPECT_EQ(window_sizes(images(24)), (std::vector<std::size_t>{12, 12}));

  // Thirteen pieces that continue one source take one input.
  std::vector<PictureSegment> pieces;
  // Piece i starts at i seconds and lasts 30 frames, or 1 s, so it ends where the next one begins.
  for (int i = 0; i < 13; ++i) pieces.emplace_back(VideoSegment{"/m/v.mp4", 30, i * 1.0});
  EXPECT_EQ(window_sizes(pieces), (std::vector<std::size_t>{13}));

  // Eleven images and two unrelated videos: the second video is the 13th input.
  auto mixed = images(11);
  mixed.emplace_back(BlackSegment{10});
  mixed.emplace_back(VideoSegment{"/m/a.mp4", 30, 0});
  mixed.emplace_back(VideoSegment{"/m/b.mp4", 30, 0});
  // The black filler takes a place but no input, so the first window closes with 13 segments on 12
  // inputs.
  EXPECT_EQ(window_sizes(mixed), (std::vector<std::size_t>{13, 1}));
  EXPECT_TRUE(plan_windows({}, 30).empty());
}

// A piece joins an input of the same file if it starts no more than 5 s after that input's end, or
// a hair before it: half a millisecond early passes, two milliseconds early does not. Its first
// frame is counted from the input's start, so a piece at 8 s on an input from 1 s begins at 7 x 30
// = 210.
TEST(PicturePlan, VideoPiecesShareAnInputOnlyWhenTheyContinueIt) {
  struct Case {
    const char* name;
    std::string second_path;
    double second_in;
    std::size_t inputs;
    std::uint64_t second_first_frame;  // when shared
  };
  // The first piece reads /m/v.mp4 from 1 s to 3 s.
  const Case cases[] = {
      {"starts where the first ends", "/m/v.mp4", 3.0, 1, 60},
      {"starts half a millisecond early", "/m/v.mp4", 2.9995, 1, 60},
      {"starts two milliseconds early", "/m/v.mp4", 2.998, 2, 0},
      {"starts 5 s after the end", "/m/v.mp4", 8.0, 1, 210},
      {"starts more than 5 s after the end", "/m/v.mp4", 8.01, 2, 0},
      {"same file named with a doubled separator", "/m//v.mp4", 3.0, 1, 60},
      {"another file", "/m/w.mp4", 3.0, 2, 0},
  };
  for (const Case& c : cases) {
    std::vector<WindowInput> inputs;
    place_video_segment(inputs, 0, {"/m/v.mp4", 60, 1.0}, 30);
    place_video_segment(inputs, 1, {c.second_path, 30, c.second_in}, 30);
    // The checks below index into the list, so a wrong count must end the test here.
    ASSERT_EQ(inputs.size(), c.inputs) << c.name;
    if (c.inputs == 1) {
      ASSERT_EQ(inputs[0].uses.size(), 2u) << c.name;
      EXPECT_EQ(inputs[0].uses[0].first_frame, 0u) << c.name;
      EXPECT_EQ(inputs[0].uses[1].segment, 1u) << c.name;
      EXPECT_EQ(inputs[0].uses[1].first_frame, c.second_first_frame) << c.name;
      // Sharing stretches the input to the end of the new piece, which is 30 frames, or 1 s, long.
      EXPECT_DOUBLE_EQ(inputs[0].end_seconds, c.second_in + 1.0) << c.name;
    } else {
      EXPECT_EQ(inputs[1].start_seconds, c.second_in) << c.name;
      EXPECT_EQ(inputs[1].uses[0].first_frame, 0u) << c.name;
    }
  }

  // The newest input that fits wins: here both would take the third piece.
  std::vector<WindowInput> inputs;
  place_video_segment(inputs, 0, {"/m/v.mp4", 60, 0}, 30);  // 0 s to 2 s
  place_video_segment(inputs, 1, {"/m/v.mp4", 60, 1}, 30);  // starts early: 1 s to 3 s, a new input
  place_video_segment(inputs, 2, {"/m/v.mp4", 30, 3}, 30);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].uses.size(), 1u);
  ASSERT_EQ(inputs[1].uses.size(), 2u);
  // Counted from the second input's start this is (3 - 1) x 30 = 60; on the first input it would
  // have been 90.
  EXPECT_EQ(inputs[1].uses[1].first_frame, 60u);
}

// Fits a source inside the frame with its shape kept and pads the rest with black. The concat
// filter needs pieces of equal size and pixel shape, so each video or image input passes through
// this before the join.
const std::string normalise =
    "scale=854:480:force_original_aspect_ratio=decrease,pad=854:480:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1,fps=30,"
    "format=yuv420p";

RenderPlan plan_480p() {
  RenderPlan plan;
  plan.width = 854;
  plan.height = 480;
  plan.fps = 30;
  plan.work_folder = "/w";
  return plan;
}

// Inputs are numbered with videos first and images after, and the graph lists black fillers, then
// videos, then images. The labels p0, p1 and so on follow the segment's place instead, so concat
// still joins them in timeline order.
TEST(PicturePlan, WindowFilterGraphAndArgumentsAreExact) {
  struct Case {
    const char* name;
    std::vector<PictureSegment> segments;
    std::size_t window_number;
    std::string graph;
    std::vector<std::string> arguments_before_graph;
    std::string frames;
    std::string output;
  };
  // An input is read for 1 s more than its pieces need: 60 + 30 frames are 3 s, so -t is 4, and
  // the 45-frame image gets 1.5 + 1 = 2.5. The seek is left out when the source starts at 0, and
  // split appears only when an input has several pieces. tpad repeats the last frame if the source
  // runs short, and the trim after it cuts to the exact count. The frame total of the first case
  // is 15 + 60 + 30 + 45 = 150.
  const Case cases[] = {
      {"a black filler, one video in two pieces and an image",
       {BlackSegment{15}, VideoSegment{"/m/v.mp4", 60, 1.0}, VideoSegment{"/m/v.mp4", 30, 3.0},
        ImageSegment{"/m/p.png", 45}},
       0,
       "color=c=black:s=854x480:r=30,trim=end_frame=15,setsar=1,format=yuv420p[p0];"
       "[0:v:0]" + normalise + ",split=2[r0t0][r0t1];"
       "[r0t0]trim=start_frame=0:end_frame=60,setpts=PTS-STARTPTS,tpad=stop_mode=clone:stop_duration=2.000,"
       "trim=end_frame=60,setpts=PTS-STARTPTS[p1];"
       "[r0t1]trim=start_frame=60:end_frame=90,setpts=PTS-STARTPTS,tpad=stop_mode=clone:stop_duration=1.000,"
       "trim=end_frame=30,setpts=PTS-STARTPTS[p2];"
       "[1:v:0]" + normalise + ",trim=end_frame=45,setpts=PTS-STARTPTS[p3];"
       "[p0][p1][p2][p3]concat=n=4:v=1:a=0[out]",
       {"-y", "-hide_banner", "-loglevel", "error", "-ss", "1.000000", "-t", "4.000000", "-i", "/m/v.mp4", "-loop",
        "1", "-framerate", "30", "-t", "2.500000", "-i", "/m/p.png"},
       "150",
       "/w/pictures-000.mp4"},
      {"an image before a video from its start: video inputs are numbered first",
       {ImageSegment{"/m/p.png", 30}, VideoSegment{"/m/v.mp4", 40, 0}},
       12,
       "[0:v:0]" + normalise + "[r0t0];"
       "[r0t0]trim=start_frame=0:end_frame=40,setpts=PTS-STARTPTS,tpad=stop_mode=clone:stop_duration=1.333,"
       "trim=end_frame=40,setpts=PTS-STARTPTS[p1];"
       "[1:v:0]" + normalise + ",trim=end_frame=30,setpts=PTS-STARTPTS[p0];"
       "[p0][p1]concat=n=2:v=1:a=0[out]",
       {"-y", "-hide_banner", "-loglevel", "error", "-t", "2.333333", "-i", "/m/v.mp4", "-loop", "1", "-framerate",
        "30", "-t", "2.000000", "-i", "/m/p.png"},
       "70",
       "/w/pictures-012.mp4"},
  };
  for (const Case& c : cases) {
    const WindowEncoding encoding = encode_window(c.segments, {0, c.segments.size()}, c.window_number, plan_480p());
    EXPECT_EQ(encoding.filter_graph, c.graph) << c.name;
    // FFmpeg applies options to the file that follows them, so the input options stay ahead of
    // their -i and the encoder options ahead of the output.
    std::vector<std::string> expected = c.arguments_before_graph;
    expected.insert(expected.end(), {"-filter_complex", c.graph, "-map", "[out]", "-frames:v", c.frames, "-an", "-c:v",
                                     "libx264", "-preset", "veryfast", "-crf", "20", "-pix_fmt", "yuv420p", c.output});
    EXPECT_EQ(encoding.arguments, expected) << c.name;
    EXPECT_EQ(encoding.output.native(), c.output) << c.name;
  }
}

TEST(PicturePlan, WindowOfALaterRunNumbersItsOwnSegmentsFromZero) {
  std::vector<PictureSegment> segments = images(3);
  segments.emplace_back(BlackSegment{7});
  // The window is {first, count}: image 2 with 30 frames and the black filler with 7 make 37.
  // Labels start at p0 again, although these are segments 2 and 3 of the run.
  const WindowEncoding encoding = encode_window(segments, {2, 2}, 1, plan_480p());
  EXPECT_EQ(encoding.frames, 37u);
  EXPECT_EQ(encoding.filter_graph,
            "color=c=black:s=854x480:r=30,trim=end_frame=7,setsar=1,format=yuv420p[p1];"
            "[0:v:0]" + normalise + ",trim=end_frame=30,setpts=PTS-STARTPTS[p0];"
            "[p0][p1]concat=n=2:v=1:a=0[out]");
  // Four general arguments, three option pairs and -i come before the path, which puts it at index
  // 11.
  EXPECT_EQ(encoding.arguments[11], "/m/2.png");
}

TEST(PicturePlan, PathBytesGoIntoArgumentsUnchanged) {
  // Not UTF-8, with a backslash, a quote and a line feed: still this file.
  const std::string odd = "/m/caf\xe9 \\ it's\n.mp4";
  const WindowEncoding encoding = encode_window({VideoSegment{odd, 30, 0}}, {0, 1}, 0, plan_480p());
  // The video starts at 0, so there is no seek pair and the path is at index 7.
  EXPECT_EQ(encoding.arguments[7], odd);
}

// Restores the C locale however the test ends.
struct GermanLocale {
  // setlocale returns null and changes nothing when the locale is not installed. The flag lets the
  // test fail then, where it would otherwise compare two runs in the same locale.
  GermanLocale() { active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr; }
  ~GermanLocale() { std::setlocale(LC_ALL, "C"); }
  bool active;
};

TEST(PicturePlan, ArgumentsDoNotDependOnTheLocale) {
  const std::vector<PictureSegment> segments = {VideoSegment{"/m/v.mp4", 45, 1.25}, ImageSegment{"/m/p.png", 20}};
  // Must be built before the locale changes, as it is the reference for the second run.
  const WindowEncoding plain = encode_window(segments, {0, 2}, 0, plan_480p());
  GermanLocale german;
  ASSERT_TRUE(german.active) << "the de_DE.UTF-8 locale is missing (scripts/deps.sh generates it)";
  // The locale does write a comma where printf-style formatting is used.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
  // Proves the locale is in force; without this the comparison below could pass without testing
  // anything.
  ASSERT_STREQ(buffer, "1,5");
  EXPECT_EQ(encode_window(segments, {0, 2}, 0, plan_480p()).arguments, plain.arguments);
  EXPECT_EQ(fixed_text(1.25, 6), "1.250000");
}

// Three digits is a minimum width, so window 1000 is not cut short.
TEST(PicturePlan, WindowFilesAreNumberedWithAtLeastThreeDigits) {
  EXPECT_EQ(window_file_name(0), "pictures-000.mp4");
  EXPECT_EQ(window_file_name(42), "pictures-042.mp4");
  EXPECT_EQ(window_file_name(1000), "pictures-1000.mp4");
}

TEST(PicturePlan, ConcatListNamesFilesRelativeToTheListWithQuotesEscaped) {
  // Only the last part of each path is listed, so the line feed in the first folder does not reach
  // the list, and the files must lie beside it. Inside single quotes a backslash is literal; a
  // quote has to close the string, appear escaped and open it again.
  const std::vector<std::filesystem::path> files = {"/w/it's \\ here\n/pictures-000.mp4", "/w/x/it's.mp4",
                                                    "/w/back\\slash.mp4"};
  EXPECT_EQ(concat_list_lines(files),
            (std::vector<std::string>{"file 'pictures-000.mp4'", "file 'it'\\''s.mp4'", "file 'back\\slash.mp4'"}));
  // Lines are joined by line feeds with none after the last, and no files give an empty text.
  EXPECT_EQ(concat_list_text(files), "file 'pictures-000.mp4'\nfile 'it'\\''s.mp4'\nfile 'back\\slash.mp4'");
  EXPECT_EQ(concat_list_text({}), "");
}

}  // namespace
}  // namespace zuvi::timeline
