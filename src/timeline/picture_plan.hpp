#pragma once

// The picture half of a render, planned without running anything: the plan's
// picture clips become a list of whole-frame segments (media pieces and black
// fillers), the list is cut into windows small enough for one FFmpeg run
// each, and every window gets its filter graph and argument list.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "core/command_error.hpp"
#include "timeline/render_plan.hpp"

namespace zuvi::timeline {

// A window holds at most this many segments and this many FFmpeg inputs.
inline constexpr std::size_t max_window_segments = 30;
inline constexpr std::size_t max_window_inputs = 12;

struct BlackSegment {
  std::uint64_t frames = 0;
};
struct ImageSegment {
  std::filesystem::path path;
  std::uint64_t frames = 0;
  // A GIF: its first frame is the still.
  bool gif = false;
};
struct VideoSegment {
  std::filesystem::path path;
  std::uint64_t frames = 0;
  double source_in_seconds = 0;
};
using PictureSegment = std::variant<BlackSegment, ImageSegment, VideoSegment>;

std::uint64_t segment_frames(const PictureSegment& segment);

// The nearest whole count, halves away from zero; negative and NaN give 0,
// and values past the largest count give the largest count.
std::uint64_t nearest_count(double value);

// The plan's timing as both halves of the render use it.
struct PictureTiming {
  // Picture clips sorted by start, stably.
  std::vector<RenderPlanClip> clips;
  // The requested duration, shortened to the latest clip end.
  double duration = 0;
  // The divisor of every progress fraction: the duration, at least 0.001.
  double total = 0;
  // The share of the progress bar the pictures take: the rest is the audio mix.
  double band = 0;
};

// "timeline-export:no-pictures" when the plan has no picture clip.
CommandResult<PictureTiming> prepare_picture_timing(const RenderPlan& plan);

struct SegmentList {
  std::vector<PictureSegment> segments;
  // Picture pieces skipped because their clip names no media file.
  std::size_t skipped = 0;
};

// "timeline-export:media-missing" when no clip gave a media segment and one
// was skipped for missing media, else "timeline-export:no-pictures" when none
// gave a media segment.
CommandResult<SegmentList> build_segment_list(const std::vector<RenderPlanClip>& sorted_clips, double duration,
                                              std::uint32_t fps);

// A run of consecutive segments encoded by one FFmpeg run.
struct PictureWindow {
  std::size_t first = 0;
  std::size_t count = 0;
};

std::vector<PictureWindow> plan_windows(const std::vector<PictureSegment>& segments, std::uint32_t fps);

// One moving-video input of a window, shared by consecutive pieces of the
// same source so that it is decoded once.
struct WindowInput {
  struct Use {
    std::size_t segment = 0;       // numbered within the window
    std::uint64_t first_frame = 0;  // counted from start_seconds
  };
  std::filesystem::path path;
  double start_seconds = 0;
  double end_seconds = 0;
  std::vector<Use> uses;
};

// Puts a video segment on the newest input that continues it, or on a new one.
void place_video_segment(std::vector<WindowInput>& inputs, std::size_t segment_in_window, const VideoSegment& video,
                         std::uint32_t fps);

// "pictures-000.mp4", "pictures-001.mp4", ... "pictures-1000.mp4".
std::string window_file_name(std::size_t window_number);

struct WindowEncoding {
  std::filesystem::path output;
  std::string filter_graph;
  // Everything after the runner's own leading arguments.
  std::vector<std::string> arguments;
  std::uint64_t frames = 0;
};

WindowEncoding encode_window(const std::vector<PictureSegment>& segments, const PictureWindow& window,
                             std::size_t window_number, const RenderPlan& plan);

// Appends "[r{input}t{use}]" for each use number in [first, last).
void write_split_labels(std::size_t input, std::size_t first, std::size_t last, std::string& text);
// Appends "[p{segment}]" for each segment number in [first, last).
void write_picture_labels(std::size_t first, std::size_t last, std::string& text);

// One "file '...'" line per window file, naming it relative to the list:
// the files lie in the list's folder, and a relative name cannot be misread
// the way a whole path with backslashes or line feeds in its folders would.
std::vector<std::string> concat_list_lines(const std::vector<std::filesystem::path>& window_files);

// The list file's content: the lines joined by "\n", none after the last.
std::string concat_list_text(const std::vector<std::filesystem::path>& window_files);

}  // namespace zuvi::timeline
