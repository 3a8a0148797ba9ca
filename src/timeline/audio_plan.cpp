/*
 * Turns the audible parts of timeline clips into FFmpeg argument lists and an ordered list of mix
 * runs, without starting a process or touching a file. Clips are first cut to the render's range,
 * then become segments that are sorted and merged. Merging looks only at neighbours, so it relies
 * on the sort having run first. The planned runs must be carried out in order, because later runs
 * read the files that earlier ones write. Whether a segment has a source offset decides if it is
 * trimmed as a clip or read whole as a group file.
 */
#include "timeline/audio_plan.hpp"

#include <algorithm>
#include <cmath>

#include "timeline/ffmpeg_text.hpp"
#include "timeline/picture_plan.hpp"

namespace zuvi::timeline {

namespace {

constexpr double shortest_audible = 0.05;
// Serves both as seconds and as a volume difference; as time it is 24 samples at 48000 Hz.
constexpr double merge_tolerance = 0.0005;
// Each input is read a little past its span and then cut by sample count,
// so that a seek landing short never leaves the span's end silent.
constexpr double read_margin = 0.1;

}  // namespace

std::optional<AudibleSpan> audible_span(const RenderPlanClip& clip, double duration) {
  const double start = clip.start_seconds;
  if (start >= duration || start + clip.duration_seconds <= 0) return std::nullopt;
  // Time before the render's zero is skipped in the source too: a 10 s clip at -2 with source in 1
  // gives lead 2, so it is read from 3, placed at 0 and lasts at most 8 s.
  const double lead = std::max(-start, 0.0);
  const double placed = std::max(start, 0.0);
  double length = std::min(clip.duration_seconds - lead, duration - placed);
  if (clip.source_out_seconds) {
    length = std::min(length, *clip.source_out_seconds - clip.source_in_seconds - lead);
  }
  // Written as a negation so that a NaN length is dropped as well.
  if (!(length > shortest_audible)) return std::nullopt;
  return AudibleSpan{clip.source_in_seconds + lead, length, placed};
}

std::vector<AudioSegment> build_render_segments(const std::vector<KeptAudioClip>& clips) {
  std::vector<AudioSegment> segments;
  segments.reserve(clips.size());
  for (const KeptAudioClip& clip : clips) {
    segments.push_back(AudioSegment{std::max(clip.span.in_seconds, 0.0),
                                    std::max(clip.span.duration_seconds, shortest_audible), clip.path, clip.channels,
                                    std::max(clip.span.start_seconds, 0.0), clip.volume});
  }
  return segments;
}

// Brings segments of one file together in timeline order, so a continuation can stand right after
// the segment it continues.
void sort_render_segments(std::vector<AudioSegment>& segments) {
  std::stable_sort(segments.begin(), segments.end(), [](const AudioSegment& a, const AudioSegment& b) {
    if (const int order = a.path.compare(b.path); order != 0) return order < 0;
    return a.start_seconds < b.start_seconds;
  });
}

// The last segment grows as it absorbs others, so a chain of cuts collapses into one input: 2 s at
// start 0 from source 5, followed by a segment at start 2 from source 7, becomes one read from 5.
std::vector<AudioSegment> merge_contiguous_segments(const std::vector<AudioSegment>& sorted) {
  std::vector<AudioSegment> merged;
  for (const AudioSegment& segment : sorted) {
    if (!merged.empty()) {
      AudioSegment& last = merged.back();
      const bool continues =
          segment.in_seconds && last.in_seconds && segment.path == last.path &&
          std::abs(segment.volume - last.volume) < merge_tolerance &&
          std::abs(segment.start_seconds - (last.start_seconds + last.duration_seconds)) <= merge_tolerance &&
          std::abs(*segment.in_seconds - (*last.in_seconds + last.duration_seconds)) <= merge_tolerance;
      if (continues) {
        last.duration_seconds += segment.duration_seconds;
        continue;
      }
    }
    merged.push_back(segment);
  }
  return merged;
}

std::string mix_filter_graph(const std::vector<AudioSegment>& inputs, double duration, bool limiter) {
  std::string graph;
  std::string labels;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const AudioSegment& input = inputs[i];
    const std::string index = std::to_string(i);
    graph += "[" + index + ":a:0]aresample=" + std::to_string(mix_sample_rate) + ",";
    // A group file carries a duration of 0, so trimming by it would leave nothing.
    if (input.in_seconds) {
      graph += "atrim=end_sample=" + std::to_string(nearest_count(input.duration_seconds * mix_sample_rate)) +
               ",asetpts=PTS-STARTPTS,";
    }
    // Mono is copied to both sides at full level; other layouts are converted to stereo.
    graph += input.channels == 1 ? "pan=stereo|c0=c0|c1=c0" : "aformat=channel_layouts=stereo";
    // The delay is given in samples: a start of 1.5 s becomes 72000S, on all channels.
    graph += ",adelay=" + std::to_string(nearest_count(input.start_seconds * mix_sample_rate)) + "S:all=1";
    graph += ",volume=" + fixed_text(input.volume, 3) + "[a" + index + "];";
    labels += "[a" + index + "]";
  }
  const std::string d = fixed_text(duration, 3);
  // normalize=0 keeps amix from lowering each input as their number grows. Padding and then
  // trimming makes the result last the requested duration even when the sounds end early.
  graph += labels + "amix=inputs=" + std::to_string(inputs.size()) +
           ":duration=longest:dropout_transition=0:normalize=0" +
           (limiter ? ",alimiter=limit=0.95:level=disabled" : "") + ",apad=whole_dur=" + d + ",atrim=0:" + d +
           ",asetpts=PTS-STARTPTS[aout]";
  return graph;
}

std::vector<std::string> mix_arguments(const std::vector<AudioSegment>& inputs, double duration,
                                       const std::filesystem::path& output, const std::vector<std::string>& codec,
                                       bool limiter) {
  std::vector<std::string> args = {"-y", "-hide_banner", "-loglevel", "error"};
  for (const AudioSegment& input : inputs) {
    // FFmpeg applies these options to the next -i, so they must come before it.
    if (input.in_seconds) {
      args.insert(args.end(), {"-ss", fixed_text(*input.in_seconds, 6), "-t",
                               fixed_text(input.duration_seconds + read_margin, 6)});
    }
    args.insert(args.end(), {"-i", input.path.native()});
  }
  args.insert(args.end(), {"-filter_complex", mix_filter_graph(inputs, duration, limiter), "-map", "[aout]", "-t",
                           fixed_text(duration, 3)});
  args.insert(args.end(), codec.begin(), codec.end());
  args.insert(args.end(), {"-ar", std::to_string(mix_sample_rate), "-ac", "2", output.native()});
  return args;
}

std::string group_file_name(std::size_t group) {
  std::string number = std::to_string(group);
  if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
  return "sounds-" + number + ".wav";
}

std::vector<MixRun> plan_mix_runs(const std::vector<AudioSegment>& merged, const std::filesystem::path& work_folder) {
  std::vector<MixRun> runs;
  if (merged.empty()) return runs;
  std::vector<AudioSegment> level = merged;
  // Past 32 × 32 segments the group files are grouped again, numbered on,
  // so that no run ever takes more inputs than amix is given here.
  while (level.size() > max_mix_inputs) {
    std::vector<AudioSegment> groups;
    for (std::size_t first = 0; first < level.size(); first += max_mix_inputs) {
      const std::size_t last = std::min(first + max_mix_inputs, level.size());
      // Only group runs are in the list so far, so its size is the next unused number, across
      // levels too.
      const std::filesystem::path output = work_folder / group_file_name(runs.size());
      runs.push_back(MixRun{{level.begin() + static_cast<std::ptrdiff_t>(first),
                             level.begin() + static_cast<std::ptrdiff_t>(last)},
                            output,
                            {"-c:a", "pcm_s24le"},
                            false});
      // Delays, volumes and the stereo layout are already in the group file, so start 0, volume 1
      // and two channels keep them from being applied twice.
      groups.push_back(AudioSegment{std::nullopt, 0, output, 2, 0, 1});
    }
    level = std::move(groups);
  }
  // With 70 segments, groups of 32, 32 and 6 come first and this run mixes their three files; with
  // 32 or fewer it takes the segments directly.
  runs.push_back(MixRun{std::move(level), work_folder / "timeline-audio.m4a", {"-c:a", "aac", "-b:a", "192k"}, true});
  return runs;
}

}  // namespace zuvi::timeline
