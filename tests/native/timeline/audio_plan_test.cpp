/*
 * Checks how timeline clips become FFmpeg mix commands, without running FFmpeg or creating the
 * files it names. The tests cover the steps one by one: trimming a clip to its audible span,
 * turning kept clips into segments, sorting and merging those, writing the filter graph and
 * arguments, and splitting a large mix into several runs. Argument lists and graphs are mostly
 * compared as exact text, so a changed option, its order or its number format fails here.
 */
#include "timeline/audio_plan.hpp"
#include "timeline/plan_clips.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuvi::timeline {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

RenderPlanClip clip(double start, double duration, double in = 0, std::optional<double> out = std::nullopt) {
  return test::plan_clip("audio", "/m/a.wav", start, duration, in, out);
}

// Takes the start before the in-point, while AudioSegment begins with the in-point and duration.
// The channel count is fixed at 2, so these segments take the stereo path in the graph.
AudioSegment segment(const fs::path& path, double start, double duration, double in, double volume = 1) {
  return AudioSegment{in, duration, path, 2, start, volume};
}

TEST(AudibleSpan, KeepsThePartInsideTheRenderAndWithinTheSource) {
  struct Case {
    const char* what;
    RenderPlanClip clip;
    double duration;
    std::optional<AudibleSpan> expected;
  };
  // In the first case the render leaves 12 - 8 = 4 s, but the source from 1 to 4 holds only 3 s,
  // so 3 s are kept. In the third, the 2 s before the render are cut off: the in-point moves from
  // 1 to 3, the duration falls from 5 to 3, and the start becomes 0. The last two cases pin the
  // shortest span that is kept from both sides.
  const std::vector<Case> cases = {
      {"source out limits before the render end", clip(8, 10, 1, 4), 12, AudibleSpan{1, 3, 8}},
      {"the render end limits", clip(8, 10, 1), 12, AudibleSpan{1, 4, 8}},
      {"a lead before 0 moves the in-point", clip(-2, 5, 1), 12, AudibleSpan{3, 3, 0}},
      {"starting at the duration", clip(12, 3), 12, std::nullopt},
      {"ending at 0", clip(-3, 3), 12, std::nullopt},
      {"0.05 s is dropped", clip(1, 0.05), 12, std::nullopt},
      {"0.06 s is kept", clip(1, 0.06), 12, AudibleSpan{0, 0.06, 1}},
  };
  for (const Case& c : cases) {
    const auto span = audible_span(c.clip, c.duration);
    ASSERT_EQ(span.has_value(), c.expected.has_value()) << c.what;
    // A clip expected to be dropped has no fields to compare.
    if (!span) continue;
    EXPECT_DOUBLE_EQ(span->in_seconds, c.expected->in_seconds) << c.what;
    EXPECT_DOUBLE_EQ(span->duration_seconds, c.expected->duration_seconds) << c.what;
    EXPECT_DOUBLE_EQ(span->start_seconds, c.expected->start_seconds) << c.what;
  }
}

TEST(MixArguments, AMonoClipIsReadOverItsSpanAndSpreadToBothChannels) {
  // In-point 0, 2 s long, placed at 1 s, one channel, half volume. The input is read for 2.1 s,
  // 0.1 s more than needed, and atrim then cuts it to exactly 2 * 48000 = 96000 samples. The start
  // becomes a delay of 48000 samples.
  const KeptAudioClip kept{AudibleSpan{0, 2, 1}, "/m/voice 24k.wav", 1, 0.5};
  const std::vector<AudioSegment> inputs = build_render_segments({kept});
  const auto args = mix_arguments(inputs, 4, "/w/timeline-audio.m4a", {"-c:a", "aac", "-b:a", "192k"}, true);
  EXPECT_THAT(args,
              ElementsAre("-y", "-hide_banner", "-loglevel", "error", "-ss", "0.000000", "-t", "2.100000", "-i",
                          "/m/voice 24k.wav", "-filter_complex",
                          "[0:a:0]aresample=48000,atrim=end_sample=96000,asetpts=PTS-STARTPTS,pan=stereo|c0=c0|c1=c0,"
                          "adelay=48000S:all=1,volume=0.500[a0];[a0]amix=inputs=1:duration=longest:dropout_transition="
                          "0:normalize=0,alimiter=limit=0.95:level=disabled,apad=whole_dur=4.000,atrim=0:4.000,"
                          "asetpts=PTS-STARTPTS[aout]",
                          "-map", "[aout]", "-t", "4.000", "-c:a", "aac", "-b:a", "192k", "-ar", "48000", "-ac", "2",
                          "/w/timeline-audio.m4a"));
}

TEST(MixArguments, AGroupFileIsReadWholeInStereoWithoutTheLimiter) {
  // The missing in-point marks a group file, which gets no atrim in the graph; its duration of 0
  // is not used to cut it. The clip beside it is cut to 48000 samples and delayed by 1.25 * 48000
  // = 60000.
  const std::vector<AudioSegment> inputs = {AudioSegment{std::nullopt, 0, "/w/sounds-000.wav", 2, 0, 1},
                                            segment("/m/b.wav", 1.25, 1, 0.5, 2)};
  EXPECT_EQ(mix_filter_graph(inputs, 3, false),
            "[0:a:0]aresample=48000,aformat=channel_layouts=stereo,adelay=0S:all=1,volume=1.000[a0];"
            "[1:a:0]aresample=48000,atrim=end_sample=48000,asetpts=PTS-STARTPTS,aformat=channel_layouts=stereo,"
            "adelay=60000S:all=1,volume=2.000[a1];"
            "[a0][a1]amix=inputs=2:duration=longest:dropout_transition=0:normalize=0,apad=whole_dur=3.000,"
            "atrim=0:3.000,asetpts=PTS-STARTPTS[aout]");
  // The slice checked below skips the four leading options and covers both inputs.
  const auto args = mix_arguments(inputs, 3, "/w/out.wav", {"-c:a", "pcm_s24le"}, false);
  // Only the clip input is seeked.
  EXPECT_THAT(std::vector<std::string>(args.begin() + 4, args.begin() + 12),
              ElementsAre("-i", "/w/sounds-000.wav", "-ss", "0.500000", "-t", "1.100000", "-i", "/m/b.wav"));
}

TEST(MergeContiguousSegments, JoinsOnlyPiecesThatContinueEachOther) {
  std::vector<AudioSegment> segments = {
      segment("/m/b.wav", 4, 1, 0),        // another file, sorted after a.wav
      segment("/m/a.wav", 3, 2, 3),        // continues the piece at 1 s
      segment("/m/a.wav", 1, 2, 1),        //
      segment("/m/a.wav", 5.0004, 1, 5),   // within the tolerance
      segment("/m/a.wav", 6.0004, 1, 7),   // a jump in the source
      segment("/m/a.wav", 7.0004, 1, 8, 0.5),  // another volume
  };
  // Sorting brings the pieces of a.wav side by side in time order, which their listing above does
  // not.
  sort_render_segments(segments);
  const auto merged = merge_contiguous_segments(segments);
  // The pieces at 1, 3 and 5.0004 s become one of 2 + 2 + 1 = 5 s, the last being only 0.4 ms
  // late. It ends at 6 in the source, so the piece that reads from 7 starts anew. The next one
  // continues that piece in both time and source, and its volume alone keeps it apart.
  ASSERT_EQ(merged.size(), 4U);
  EXPECT_EQ(merged[0].path, "/m/a.wav");
  EXPECT_DOUBLE_EQ(merged[0].start_seconds, 1);
  EXPECT_DOUBLE_EQ(merged[0].duration_seconds, 5);
  EXPECT_DOUBLE_EQ(merged[1].start_seconds, 6.0004);
  EXPECT_DOUBLE_EQ(merged[2].volume, 0.5);
  EXPECT_EQ(merged[3].path, "/m/b.wav");
}

TEST(SortRenderSegments, OrdersPathsComponentByComponentThenByStart) {
  // Byte order would put "/m/a-b/x.wav" ('-' < '/') before "/m/a/x.wav".
  std::vector<AudioSegment> segments = {segment("/m/a-b/x.wav", 0, 1, 0), segment("/m/a/x.wav", 2, 1, 0),
                                        segment("/m/a/x.wav", 1, 1, 5)};
  // The piece at 1 s has the larger in-point, 5 against 0, so sorting by source position instead
  // of start would fail here.
  sort_render_segments(segments);
  EXPECT_EQ(segments[0].path, "/m/a/x.wav");
  EXPECT_DOUBLE_EQ(segments[0].start_seconds, 1);
  EXPECT_DOUBLE_EQ(segments[1].start_seconds, 2);
  EXPECT_EQ(segments[2].path, "/m/a-b/x.wav");
}

TEST(PlanMixRuns, MixesInGroupsOf32AndLimitsOnlyTheFinalMix) {
  std::vector<AudioSegment> many;
  // One segment more than a run takes: 32 go into the first group, the last one gets a group of
  // its own, and the final run mixes the two group files.
  for (int i = 0; i < 33; ++i) many.push_back(segment("/m/" + std::to_string(i) + ".wav", i, 0.5, 0));
  const auto runs = plan_mix_runs(many, "/w");
  ASSERT_EQ(runs.size(), 3U);
  EXPECT_EQ(runs[0].output, "/w/sounds-000.wav");
  EXPECT_EQ(runs[0].inputs.size(), 32U);
  // Groups are stored as PCM, so the sound passes through the lossy AAC encoder just once, in the
  // final run.
  EXPECT_THAT(runs[0].codec, ElementsAre("-c:a", "pcm_s24le"));
  EXPECT_FALSE(runs[0].final);
  EXPECT_EQ(runs[1].output, "/w/sounds-001.wav");
  ASSERT_EQ(runs[1].inputs.size(), 1U);
  EXPECT_EQ(runs[1].inputs[0].path, "/m/32.wav");
  EXPECT_EQ(runs[2].output, "/w/timeline-audio.m4a");
  EXPECT_TRUE(runs[2].final);
  EXPECT_THAT(runs[2].codec, ElementsAre("-c:a", "aac", "-b:a", "192k"));
  ASSERT_EQ(runs[2].inputs.size(), 2U);
  // A group file already holds its clips' delays and volumes, counted from the start of the
  // render. Any other start or volume here would apply them a second time.
  for (const AudioSegment& group : runs[2].inputs) {
    EXPECT_FALSE(group.in_seconds);
    EXPECT_EQ(group.channels, 2U);
    EXPECT_EQ(group.start_seconds, 0);
    EXPECT_EQ(group.volume, 1);
  }
  EXPECT_THAT(mix_filter_graph(runs[2].inputs, 40, true), ::testing::HasSubstr("amix=inputs=2:"));

  // Nothing to mix gives no run at all, not even a final one, and exactly 32 segments still fit in
  // a single final run.
  EXPECT_TRUE(plan_mix_runs({}, "/w").empty());
  const auto single = plan_mix_runs({many.begin(), many.begin() + 32}, "/w");
  ASSERT_EQ(single.size(), 1U);
  EXPECT_EQ(single[0].inputs.size(), 32U);
  EXPECT_TRUE(single[0].final);
}

TEST(PlanMixRuns, GroupsGroupFilesAgainPast1024SegmentsWithoutReusingANumber) {
  std::vector<AudioSegment> many;
  // 1025 segments fill 32 groups and leave one over, which makes 33 group files. That is again
  // more than 32, so a second level is needed.
  for (int i = 0; i < 32 * 32 + 1; ++i) many.push_back(segment("/m/" + std::to_string(i) + ".wav", i, 0.5, 0));
  const auto runs = plan_mix_runs(many, "/w");
  // 33 first-level groups, then 2 groups of those, then the final mix.
  ASSERT_EQ(runs.size(), 33U + 2U + 1U);
  // The second level goes on counting at 033; starting again at 000 would overwrite files that its
  // own runs still have to read.
  EXPECT_EQ(runs[33].output, "/w/sounds-033.wav");
  EXPECT_EQ(runs[33].inputs.front().path, "/w/sounds-000.wav");
  EXPECT_EQ(runs[34].inputs.front().path, "/w/sounds-032.wav");
  for (const MixRun& run : runs) EXPECT_LE(run.inputs.size(), max_mix_inputs);
  EXPECT_EQ(runs.back().inputs.size(), 2U);
  // Three digits are the least width, not a limit, so larger numbers keep all their digits and
  // stay distinct.
  EXPECT_EQ(group_file_name(1000), "sounds-1000.wav");
}

}  // namespace
}  // namespace zuvi::timeline
