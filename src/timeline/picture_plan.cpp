/*
 * Turns a plan's picture clips into FFmpeg command lines that encode them window by window.
 * prepare_picture_timing sorts the clips and settles the duration, build_segment_list lays them
 * out as a run of video, image and black segments counted in frames, plan_windows cuts that run
 * into windows within the limits, and encode_window writes one window's arguments and filter
 * graph. The concat list functions then name the window files for joining. Planning and encoding
 * both place video pieces through place_video_segment, so the inputs counted in the first are the
 * inputs opened in the second.
 */
#include "timeline/picture_plan.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "projects/path_text.hpp"
#include "timeline/ffmpeg_text.hpp"

namespace zuvi::timeline {
namespace {

// Gaps this short are rounding between clips that were meant to touch.
constexpr double gap_tolerance_seconds = 0.01;
// How far a piece may start before its input's end and still continue it.
constexpr double continuation_slack_seconds = 0.001;
// How far ahead a piece may start and still be read from the same decoder.
constexpr double max_continuation_jump_seconds = 5;
// How much of the source each input reads past its last use.
constexpr double input_read_margin_seconds = 1;

constexpr double band_with_audio = 0.85;
constexpr double band_without_audio = 0.97;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

double clip_end(const RenderPlanClip& clip) { return clip.start_seconds + clip.duration_seconds; }

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return projects::paths_equal(a.native(), b.native());
}

// The newest input that the piece continues: the same source, starting where
// the input's last use ends (a millisecond earlier still counts) or a little
// later.
std::optional<std::size_t> continued_input(const std::vector<WindowInput>& inputs, const VideoSegment& video) {
  // With an input that ends at 10 s, a piece starting at 9.9995 s or 15 s continues it; one at
  // 9.99 s or 15.5 s needs an input of its own.
  for (std::size_t i = inputs.size(); i-- > 0;) {
    const WindowInput& input = inputs[i];
    const double in = video.source_in_seconds;
    if (same_path(input.path, video.path) && in >= input.end_seconds - continuation_slack_seconds &&
        in - input.end_seconds <= max_continuation_jump_seconds) {
      return i;
    }
  }
  return std::nullopt;
}

// Video and image segments leave this chain with the same size, pixel shape, frame rate and pixel
// format, which FFmpeg's concat filter needs of the parts it joins. The picture is scaled to fit
// and centred on black. encode_window gives black segments the same properties by itself, so a
// change here must be made there too.
std::string normalising_chain(const RenderPlan& plan) {
  const std::string width = std::to_string(plan.width);
  const std::string height = std::to_string(plan.height);
  return "scale=" + width + ":" + height + ":force_original_aspect_ratio=decrease,pad=" + width + ":" + height +
         ":(ow-iw)/2:(oh-ih)/2:color=black,setsar=1,fps=" + std::to_string(plan.fps) + ",format=yuv420p";
}

std::string segment_label(std::size_t segment) { return "[p" + std::to_string(segment) + "]"; }

std::string use_label(std::size_t input, std::size_t use) {
  return "[r" + std::to_string(input) + "t" + std::to_string(use) + "]";
}

}  // namespace

std::uint64_t segment_frames(const PictureSegment& segment) {
  return std::visit([](const auto& s) { return s.frames; }, segment);
}

std::uint64_t nearest_count(double value) {
  // Written as a negation so that NaN also gives 0, along with zero and negative values. Halves
  // round up: 2.5 gives 3.
  if (!(value > 0)) return 0;
  const double rounded = std::round(value);
  // 2^64: the first double past the largest count.
  if (rounded >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rounded);
}

CommandResult<PictureTiming> prepare_picture_timing(const RenderPlan& plan) {
  PictureTiming timing;
  timing.clips = plan.picture_clips;
  // Stable, so clips with the same start keep the plan's order; the earlier one then takes the
  // time and the later one shows only where it reaches further.
  std::stable_sort(timing.clips.begin(), timing.clips.end(),
                   [](const RenderPlanClip& a, const RenderPlanClip& b) { return a.start_seconds < b.start_seconds; });

  // Only an end past 0 shortens the render, so 0 can start the search.
  double latest_end = 0;
  for (const auto* clips : {&plan.picture_clips, &plan.audio_clips}) {
    for (const RenderPlanClip& clip : *clips) latest_end = std::max(latest_end, clip_end(clip));
  }
  timing.duration = plan.duration_seconds;
  // The render ends with the last clip, audio included, but is never longer than the plan says: 60
  // s planned and clips ending at 42 s give 42.
  if (latest_end > 0) timing.duration = std::min(timing.duration, latest_end);

  if (timing.clips.empty()) return std::unexpected("timeline-export:no-pictures");
  timing.total = std::max(timing.duration, 0.001);
  timing.band = plan.audio_clips.empty() ? band_without_audio : band_with_audio;
  return timing;
}

// Expects clips sorted by start. `cursor` is the time up to which the timeline is filled, and it
// never moves back. At 30 fps, clips at 0-4 s and 3-6 s give 120 frames of the first, then 60
// frames of the second read from 1 s past its source start: the earlier clip wins the overlap.
CommandResult<SegmentList> build_segment_list(const std::vector<RenderPlanClip>& sorted_clips, double duration,
                                              std::uint32_t fps) {
  SegmentList list;
  std::size_t media_segments = 0;
  double cursor = 0;
  for (const RenderPlanClip& clip : sorted_clips) {
    const double start = clip.start_seconds;
    if (start >= duration || cursor >= clip_end(clip)) continue;
    if (start > cursor + gap_tolerance_seconds) {
      const double gap = std::min(start - cursor, duration - cursor);
      if (const std::uint64_t frames = nearest_count(fps * gap); frames != 0) {
        list.segments.emplace_back(BlackSegment{frames});
      }
      cursor += gap;
    }
    if (cursor >= duration) break;

    // The part of the clip that earlier clips already cover is cut off its front.
    const double offset = std::max(cursor - start, 0.0);
    double length = std::min(clip.duration_seconds - offset, duration - cursor);
    // The source range can run out before the clip's duration does. The length may then be zero or
    // negative, which nearest_count turns into 0 frames, and the clip is left out.
    if (clip.source_out_seconds) {
      length = std::min(length, *clip.source_out_seconds - clip.source_in_seconds - offset);
    }
    const std::uint64_t frames = nearest_count(fps * length);
    if (frames == 0) continue;
    if (!clip.media_path) {
      // Its time stays uncovered, so the next gap or the tail fills it black.
      ++list.skipped;
      continue;
    }
    if (clip.kind == "image") {
      list.segments.emplace_back(ImageSegment{*clip.media_path, frames});
    } else {
      list.segments.emplace_back(VideoSegment{*clip.media_path, frames, clip.source_in_seconds + offset});
    }
    ++media_segments;
    // Advances by the exact length, not by the rounded frames, so the cursor stays on timeline
    // time and rounding does not add up in it.
    cursor += length;
  }
  if (media_segments == 0) {
    return std::unexpected(list.skipped > 0 ? "timeline-export:media-missing" : "timeline-export:no-pictures");
  }
  if (const std::uint64_t tail = nearest_count((duration - cursor) * fps); tail != 0) {
    list.segments.emplace_back(BlackSegment{tail});
  }
  return list;
}

void place_video_segment(std::vector<WindowInput>& inputs, std::size_t segment_in_window, const VideoSegment& video,
                         std::uint32_t fps) {
  const double in = video.source_in_seconds;
  const double end = in + static_cast<double>(video.frames) / fps;
  if (const auto shared = continued_input(inputs, video)) {
    WindowInput& input = inputs[*shared];
    // The first frame is counted from where the input starts reading: with an input from 10 s and
    // a piece at 15 s, 30 fps gives 150.
    input.uses.push_back({segment_in_window, nearest_count((in - input.start_seconds) * fps)});
    input.end_seconds = end;
    return;
  }
  inputs.push_back({video.path, in, end, {{segment_in_window, 0}}});
}

// Windows follow each other without gaps and cover each segment once. Both limits must be at least
// 1: otherwise a window could take no segment, `start` would stay put and the loop would not end.
std::vector<PictureWindow> plan_windows(const std::vector<PictureSegment>& segments, std::uint32_t fps) {
  std::vector<PictureWindow> windows;
  std::size_t start = 0;
  while (start < segments.size()) {
    std::vector<WindowInput> video_inputs;
    std::size_t images = 0;
    std::size_t end = start;
    // Each segment adds at most one input, so a window grows until the next
    // segment would take it past a limit.
    while (end < segments.size() && end - start < max_window_segments) {
      const PictureSegment& segment = segments[end];
      // Black segments add no input, as the filter graph generates them.
      std::size_t added = 0;
      if (std::holds_alternative<ImageSegment>(segment)) {
        added = 1;
      } else if (const auto* video = std::get_if<VideoSegment>(&segment)) {
        added = continued_input(video_inputs, *video) ? 0 : 1;
      }
      if (video_inputs.size() + images + added > max_window_inputs) break;
      if (std::holds_alternative<ImageSegment>(segment)) {
        ++images;
      } else if (const auto* video = std::get_if<VideoSegment>(&segment)) {
        place_video_segment(video_inputs, end - start, *video, fps);
      }
      ++end;
    }
    windows.push_back({start, end - start});
    start = end;
  }
  return windows;
}

std::string window_file_name(std::size_t window_number) {
  std::string number = std::to_string(window_number);
  if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
  return "pictures-" + number + ".mp4";
}

void write_split_labels(std::size_t input, std::size_t first, std::size_t last, std::string& text) {
  for (std::size_t use = first; use < last; ++use) text += use_label(input, use);
}

void write_picture_labels(std::size_t first, std::size_t last, std::string& text) {
  for (std::size_t segment = first; segment < last; ++segment) text += segment_label(segment);
}

// FFmpeg numbers inputs in the order of their -i options. The arguments list the videos first and
// then the images, and the chains count the same way, so the two orders must change together.
WindowEncoding encode_window(const std::vector<PictureSegment>& segments, const PictureWindow& window,
                             std::size_t window_number, const RenderPlan& plan) {
  WindowEncoding encoding;
  encoding.output = plan.work_folder / window_file_name(window_number);
  const std::string width = std::to_string(plan.width);
  const std::string height = std::to_string(plan.height);
  const std::string fps = std::to_string(plan.fps);
  const double fps_value = plan.fps;
  const std::string normalise = normalising_chain(plan);

  std::vector<std::string> chains;
  std::vector<WindowInput> video_inputs;
  struct ImageUse {
    std::size_t segment;
    const ImageSegment* image;
  };
  std::vector<ImageUse> images;
  for (std::size_t s = 0; s < window.count; ++s) {
    const PictureSegment& segment = segments[window.first + s];
    encoding.frames = saturating_add(encoding.frames, segment_frames(segment));
    if (const auto* black = std::get_if<BlackSegment>(&segment)) {
      chains.push_back("color=c=black:s=" + width + "x" + height + ":r=" + fps +
                       ",trim=end_frame=" + std::to_string(black->frames) + ",setsar=1,format=yuv420p" +
                       segment_label(s));
    } else if (const auto* image = std::get_if<ImageSegment>(&segment)) {
      images.push_back({s, image});
    } else {
      place_video_segment(video_inputs, s, std::get<VideoSegment>(segment), plan.fps);
    }
  }

  auto& args = encoding.arguments;
  args = {"-y", "-hide_banner", "-loglevel", "error"};
  for (const WindowInput& input : video_inputs) {
    // Placed before -i, both -ss and -t apply to the input: FFmpeg seeks there and reads only that
    // stretch. An input used from 10 s to 14 s gets "-ss 10.000000 -t 5.000000".
    if (input.start_seconds > 0) {
      args.push_back("-ss");
      args.push_back(fixed_text(input.start_seconds, 6));
    }
    args.push_back("-t");
    args.push_back(fixed_text(input.end_seconds - input.start_seconds + input_read_margin_seconds, 6));
    args.push_back("-i");
    args.push_back(input.path.native());
  }
  for (const ImageUse& use : images) {
    const double seconds = static_cast<double>(use.image->frames) / fps_value;
    // FFmpeg reads a GIF as an animation, whose reader repeats no still: it
    // goes to the picture reader instead, whose GIF decoder gives its first
    // frame.
    if (use.image->gif) args.insert(args.end(), {"-f", "image2", "-pattern_type", "none", "-c:v", "gif"});
    // -loop 1 repeats the still. 90 frames at 30 fps are read for 4 s, one more than needed, and
    // the chain's trim cuts them back to 90.
    args.insert(args.end(), {"-loop", "1", "-framerate", fps, "-t", fixed_text(seconds + input_read_margin_seconds, 6),
                             "-i", use.image->path.native()});
  }

  for (std::size_t r = 0; r < video_inputs.size(); ++r) {
    const WindowInput& input = video_inputs[r];
    std::string head = "[" + std::to_string(r) + ":v:0]" + normalise;
    // A label in a filter graph can be read only once, so an input used by several pieces is split
    // into one copy for each.
    if (input.uses.size() > 1) head += ",split=" + std::to_string(input.uses.size());
    head += use_label(r, 0);
    write_split_labels(r, 1, input.uses.size(), head);
    chains.push_back(std::move(head));
    for (std::size_t u = 0; u < input.uses.size(); ++u) {
      const WindowInput::Use& use = input.uses[u];
      // Frames are numbered after the chain's fps filter, so they count at the plan's rate. A
      // piece of 60 frames from frame 150 at 30 fps is trimmed to 150 up to but not including 210,
      // padded by 2.000 s and cut to 60. trim keeps the old timestamps, so setpts restarts them at
      // 0.
      const std::uint64_t frames = segment_frames(segments[window.first + use.segment]);
      // A source shorter than its piece repeats its last frame, then the
      // piece is cut to its exact count.
      chains.push_back(use_label(r, u) + "trim=start_frame=" + std::to_string(use.first_frame) +
                       ":end_frame=" + std::to_string(saturating_add(use.first_frame, frames)) +
                       ",setpts=PTS-STARTPTS,tpad=stop_mode=clone:stop_duration=" +
                       fixed_text(static_cast<double>(frames) / fps_value, 3) +
                       ",trim=end_frame=" + std::to_string(frames) + ",setpts=PTS-STARTPTS" + segment_label(use.segment));
    }
  }
  // No padding here: the looped still is read for longer than its piece.
  for (std::size_t i = 0; i < images.size(); ++i) {
    chains.push_back("[" + std::to_string(video_inputs.size() + i) + ":v:0]" + normalise +
                     ",trim=end_frame=" + std::to_string(images[i].image->frames) + ",setpts=PTS-STARTPTS" +
                     segment_label(images[i].segment));
  }
  // Joins in timeline order, though the chains were written by type. A window must hold at least
  // one segment, as label 0 is taken without a check.
  std::string concat = segment_label(0);
  write_picture_labels(1, window.count, concat);
  concat += "concat=n=" + std::to_string(window.count) + ":v=1:a=0[out]";
  chains.push_back(std::move(concat));

  for (std::size_t i = 0; i < chains.size(); ++i) {
    if (i != 0) encoding.filter_graph += ';';
    encoding.filter_graph += chains[i];
  }

  args.insert(args.end(), {"-filter_complex", encoding.filter_graph, "-map", "[out]", "-frames:v",
                           std::to_string(encoding.frames), "-an", "-c:v", "libx264", "-preset", "veryfast", "-crf", "20",
                           "-pix_fmt", "yuv420p", encoding.output.native()});
  return encoding;
}

// Lines hold bare file names, which FFmpeg's concat reader looks up beside the list file, so the
// list has to lie in the windows' folder.
std::vector<std::string> concat_list_lines(const std::vector<std::filesystem::path>& window_files) {
  std::vector<std::string> lines;
  lines.reserve(window_files.size());
  for (const std::filesystem::path& file : window_files) {
    // Inside single quotes the list reader takes every byte literally, a
    // backslash included; a quote closes, is escaped, and reopens.
    const std::string name = file.filename().native();
    std::string line = "file '";
    for (const char c : name) {
      if (c == '\'') {
        // A file named it's.mp4 is written as 'it'\''s.mp4'.
        line += "'\\''";
      } else {
        line += c;
      }
    }
    line += '\'';
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string concat_list_text(const std::vector<std::filesystem::path>& window_files) {
  std::string text;
  for (const std::string& line : concat_list_lines(window_files)) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace zuvi::timeline
