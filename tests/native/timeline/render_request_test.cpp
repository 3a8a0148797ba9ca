/*
 * Checks the steps that turn a timeline request into what a render needs: frame size, file name,
 * frame rate, duration, and the clips that give pictures and sound. The single-value steps run
 * mostly from tables of input and expected result. For the clips, plan_timeline_render cuts away
 * what an earlier track covers, and collect_plan_clips picks clips by track and asks a lookup for
 * their media. Small builders make the clips for both.
 */
#include "timeline/render_request.hpp"
#include "timeline/plan_clips.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zuvi::timeline {
namespace {

namespace fs = std::filesystem;
using timeline::RenderTimelineClip;
using timeline::RenderTimelineTrack;

TEST(TimelineRenderGeometry, FollowsThePresetAndTheRatio) {
  struct Case {
    const char* resolution;
    const char* ratio;
    std::uint32_t width;
    std::uint32_t height;
  };
  // The preset gives the height and the ratio the width, which comes out even: 1080 * 9 / 16 =
  // 607.5 gives 608, and 0.48 gives 2, not 0. An unknown preset falls back to 1280x720, and a
  // ratio that is zero, a word or a lone number to 16:9. A third part of the ratio is ignored.
  const std::vector<Case> cases = {
      {"1080p", "16:9", 1920, 1080}, {"1080P", "9:16", 608, 1080},  {"720p", "4:3", 960, 720},
      {"4K", "1:1", 2160, 2160},     {"1080p", "2.39:1", 2582, 1080}, {"1440p", "21/9", 3360, 1440},
      {"480p", "16:9", 854, 480},    {"8k", "16:9", 1280, 720},      {"", "16:9", 1280, 720},
      {" 2160p ", "16:9", 3840, 2160}, {"1080p", "16:0", 1920, 1080}, {"1080p", "wide", 1920, 1080},
      {"1080p", "1.5", 1920, 1080},  {"1080p", " 4 : 3 :9", 1440, 1080}, {"480p", "1:1000", 2, 480},
  };
  for (const Case& c : cases) {
    const RenderGeometry g = timeline_render_geometry(c.resolution, c.ratio);
    EXPECT_EQ(g.width, c.width) << c.resolution << " " << c.ratio;
    EXPECT_EQ(g.height, c.height) << c.resolution << " " << c.ratio;
  }
}

TEST(TimelineRenderFileName, MakesASafeStemFromTheName) {
  // Only the last path component counts, and one ".mp4" in either case is dropped before the
  // suffix is added. "a/b:c?" thus becomes "b_c_" and then "b_c__T.mp4". A name with nothing left
  // gets "timeline-render". The string holding a NUL needs its length of 3, or it would end at
  // "a".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"My Cut", "My Cut_T.mp4"},      {"", "timeline-render_T.mp4"},      {"...", "timeline-render_T.mp4"},
      {"clip.MP4", "clip_T.mp4"},      {"Final.mp4", "Final_T.mp4"},       {"a/b:c?", "b_c__T.mp4"},
      {"  . x .", "x_T.mp4"},          {"..", "timeline-render_T.mp4"},    {"dir/", "dir_T.mp4"},
      {".mp4", "mp4_T.mp4"}, {std::string("a\0b", 3), "a_b_T.mp4"}, {"x.mp4.MP4 ", "x.mp4_T.mp4"},
      {"\xe3\x80\x80", "timeline-render_T.mp4"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(timeline_render_file_name(name, "T"), expected) << name;

  // 180 characters are kept, counted as characters, not bytes.
  std::string long_name;
  // "é" is two bytes in UTF-8 and "_1.mp4" is six, hence 180 * 2 + 6 = 366 bytes. A cut counted in
  // bytes could split a character.
  for (int i = 0; i < 200; ++i) long_name += "é";
  const std::string file = timeline_render_file_name(long_name, "1");
  EXPECT_EQ(file.size(), 180U * 2 + 6);
  EXPECT_TRUE(file.ends_with("é_1.mp4"));
}

TEST(TimelineRenderFps, RoundsAndClamps) {
  // Rounding comes before the lower limit shows: 0.2 rounds to 0 and is raised to 1. Infinity
  // takes the default of 24, as NaN does, and not the upper limit of 120.
  const std::vector<std::pair<double, std::uint32_t>> cases = {
      {23.976, 24}, {29.97, 30}, {0.2, 1}, {240, 120}, {24.5, 25}, {-5, 1},
      {std::numeric_limits<double>::quiet_NaN(), 24}, {std::numeric_limits<double>::infinity(), 24}};
  for (const auto& [fps, expected] : cases) EXPECT_EQ(timeline_render_fps(fps), expected) << fps;
  EXPECT_EQ(timeline_plan_duration(0), 0.1);
  EXPECT_EQ(timeline_plan_duration(-3), 0.1);
  EXPECT_EQ(timeline_plan_duration(2.5), 2.5);
}

// The start time also goes into the path, so pieces with different starts name different files.
RenderPlanClip piece(double start, double duration, double in = 0, std::string kind = "video") {
  return test::plan_clip(std::move(kind), "/m/" + std::to_string(start) + ".mp4", start, duration, in);
}

struct Span {
  double start;
  double duration;
  double in;
};

// Keeps the planner's order, which the tests check along with the numbers.
std::vector<Span> spans(const std::vector<RenderPlanClip>& clips) {
  std::vector<Span> out;
  for (const auto& c : clips) out.push_back({c.start_seconds, c.duration_seconds, c.source_in_seconds});
  return out;
}

// Cut edges come from sums and differences of doubles, so they are compared within 1e-9 s, far
// finer than the 0.001 s limit tested below.
MATCHER_P3(IsSpan, start, duration, in, "") {
  return std::abs(arg.start - start) < 1e-9 && std::abs(arg.duration - duration) < 1e-9 && std::abs(arg.in - in) < 1e-9;
}

TEST(PlanTimelineRender, EarlierTracksCoverLaterOnes) {
  using ::testing::ElementsAre;
  // Each inner list is a track, the front one first. The clip at 2 to 6 splits the one at 0 to 10
  // into 0 to 2 and 6 to 10, and the second part starts 6 s into its source. In the next case 1 to
  // 7 keeps only 5 to 7, four seconds in, so its source starts at 10 + 4 = 14.
  EXPECT_THAT(spans(plan_timeline_render({{piece(2, 4)}, {piece(0, 10)}})),
              ElementsAre(IsSpan(2, 4, 0), IsSpan(0, 2, 0), IsSpan(6, 4, 6)));
  // Clips of one track never cut each other; a later source in-point moves with the piece.
  EXPECT_THAT(spans(plan_timeline_render({{piece(0, 3), piece(2, 3)}, {piece(1, 6, 10)}})),
              ElementsAre(IsSpan(0, 3, 0), IsSpan(2, 3, 0), IsSpan(5, 2, 14)));
  // A piece of 0.0009 s left uncovered is dropped; one of 0.001 s is kept.
  EXPECT_THAT(spans(plan_timeline_render({{piece(0.0009, 1)}, {piece(0, 2)}})),
              ElementsAre(IsSpan(0.0009, 1, 0), IsSpan(1.0009, 0.9991, 1.0009)));
  // The front clip covers 0.001 to 1.001, which leaves a head of exactly the shortest length kept
  // and a tail of 0.999 s.
  EXPECT_THAT(spans(plan_timeline_render({{piece(0.001, 1)}, {piece(0, 2)}})),
              ElementsAre(IsSpan(0.001, 1, 0), IsSpan(0, 0.001, 0), IsSpan(1.001, 0.999, 1.001)));
  // Touching clips do not cut each other.
  EXPECT_THAT(spans(plan_timeline_render({{piece(0, 2)}, {piece(2, 2)}})), ElementsAre(IsSpan(0, 2, 0), IsSpan(2, 2, 0)));
}

RenderTimelineClip request_clip(std::string kind, std::string name, bool with_asset = true) {
  RenderTimelineClip c;
  c.kind = std::move(kind);
  c.name = std::move(name);
  c.duration_seconds = 2;
  // Apart in time, so that no track covers another.
  static int placed = 0;
  // The counter runs on across the tests of one process, so a clip's start depends on how many
  // were made before it. With 2 s clips every 10 s, 8 s stay free between neighbours.
  c.start_seconds = 10.0 * placed++;
  if (with_asset) c.asset = timeline::RenderTimelineAssetRef{"/m/" + c.name, std::nullopt, std::nullopt};
  return c;
}

// The flags come in the order hidden, muted: a lone true hides the track, and "false, true" mutes
// it.
RenderTimelineTrack track(std::string kind, std::vector<RenderTimelineClip> clips, bool hidden = false,
                          bool muted = false) {
  return RenderTimelineTrack{std::move(kind), hidden, muted, std::move(clips)};
}

struct Lookup {
  std::string name;
  std::size_t index;
};

TEST(CollectPlanClips, TakesPicturesAndSoundFromTheTracksThatGiveThem) {
  timeline::RenderTimelineRequest request;
  // A hidden track gives nothing, a muted one only pictures, and an audio track only sound, even
  // from a video clip. The text clip gives neither, while a video clip on a text track gives both.
  request.tracks = {
      track("video", {request_clip("video", "hidden")}, true),
      track("video", {request_clip("video", "muted"), request_clip("text", "title")}, false, true),
      track("audio", {request_clip("audio", "music"), request_clip("video", "audio-track video")}),
      track("image", {request_clip("image", "still"), request_clip("video", "no asset", false)}),
      track("text", {request_clip("video", "on text")}),
  };
  std::vector<Lookup> lookups;
  const ClipMediaFn media = [&](const RenderTimelineClip& clip,
                                std::size_t index) -> CommandResult<std::optional<fs::path>> {
    lookups.push_back({clip.name, index});
    // The folder differs from the asset's "/m/", so the checks below show that the plan takes the
    // path the lookup returns.
    return fs::path("/found/" + clip.name);
  };
  auto clips = collect_plan_clips(request, media);
  ASSERT_TRUE(clips) << clips.error();

  std::vector<std::string> pictures;
  // A clip without an asset stays in the plan with no media path; it is not dropped.
  for (const auto& c : clips->picture_clips) pictures.push_back(c.media_path ? c.media_path->native() : "<none>");
  EXPECT_THAT(pictures, ::testing::ElementsAre("/found/muted", "/found/still", "<none>", "/found/on text"));
  std::vector<std::string> sounds;
  for (const auto& c : clips->audio_clips) sounds.push_back(c.media_path ? c.media_path->native() : "<none>");
  EXPECT_THAT(sounds,
              ::testing::ElementsAre("/found/music", "/found/audio-track video", "<none>", "/found/on text"));

  // Picture indexes count clips without an asset too; sound indexes count sound clips.
  std::vector<std::string> order;
  // "no asset" is never looked up but takes index 2 in both passes, so "on text" is 3 each time.
  // The title takes no index.
  for (const Lookup& l : lookups) order.push_back(l.name + "#" + std::to_string(l.index));
  EXPECT_THAT(order, ::testing::ElementsAre("muted#0", "still#1", "on text#3", "music#0", "audio-track video#1",
                                            "on text#3"));
}

TEST(CollectPlanClips, NamesTheClipWhoseMediaFailsAndClampsItsNumbers) {
  RenderTimelineClip odd = request_clip("video", "odd");
  odd.start_seconds = -1;
  odd.duration_seconds = -2;
  odd.source_in_seconds = -3;
  odd.source_out_seconds = -4;
  odd.volume = 9;
  timeline::RenderTimelineRequest request;
  request.tracks = {track("video", {odd})};
  auto clips = collect_plan_clips(request, [](const RenderTimelineClip&, std::size_t) {
    // No media is a valid answer, not a failure, so the clip is still collected.
    return CommandResult<std::optional<fs::path>>(std::nullopt);
  });
  ASSERT_TRUE(clips);
  ASSERT_EQ(clips->audio_clips.size(), 1U);
  const RenderPlanClip& sound = clips->audio_clips[0];
  EXPECT_FALSE(sound.media_path);
  EXPECT_EQ(sound.start_seconds, 0);
  EXPECT_EQ(sound.duration_seconds, 0);
  EXPECT_EQ(sound.source_in_seconds, 0);
  // The out-point is passed on unclamped, unlike the start, duration and in-point, which are
  // raised to 0.
  EXPECT_EQ(sound.source_out_seconds, -4);
  EXPECT_EQ(sound.volume, 4);

  // Only clips of kind "audio" fail here, so the video clip passes and the error must come from
  // the sound pass.
  const auto failing = [](const RenderTimelineClip& clip, std::size_t) -> CommandResult<std::optional<fs::path>> {
    if (clip.kind == "audio") return std::unexpected("gone");
    return std::nullopt;
  };
  request.tracks = {track("video", {request_clip("video", "v")}), track("audio", {request_clip("audio", "Song")})};
  EXPECT_EQ(collect_plan_clips(request, failing).error(), "Clip 'Song' audio is unavailable: gone");
  // This lookup fails for every clip, yet the error names the second one: an audio clip gives no
  // picture, and pictures are looked up before sound.
  request.tracks = {track("video", {request_clip("audio", "Song"), request_clip("image", "Pic")})};
  const auto picture_failing = [](const RenderTimelineClip&, std::size_t) -> CommandResult<std::optional<fs::path>> {
    return std::unexpected("no file");
  };
  EXPECT_EQ(collect_plan_clips(request, picture_failing).error(), "Clip 'Pic' media is unavailable: no file");
}

}  // namespace
}  // namespace zuvi::timeline
