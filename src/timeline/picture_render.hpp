#pragma once

// The picture half of a timeline render: every window encoded by one FFmpeg
// run, then the window files joined without re-encoding. What it hands on is
// what the audio half needs to finish the export.

#include <cstddef>
#include <filesystem>
#include <vector>

#include "core/command_error.hpp"
#include "timeline/picture_plan.hpp"
#include "timeline/render_plan.hpp"

namespace zuvi::timeline {

struct PictureRender {
  // The whole picture track: the only window's file, or the joined one.
  std::filesystem::path video;
  std::vector<PictureSegment> segments;
  std::size_t skipped_visual_clips = 0;
  double duration = 0;
  double total = 0;
  double band = 0;
};

// Writes the concat demuxer's list of the window files at `list` whole, or
// answers "Failed to write FFmpeg concat list: {0}".
CommandResult<void> write_concat_list(const std::filesystem::path& list,
                                      const std::vector<std::filesystem::path>& window_files);

// The picture half settled before anything is encoded: the timing (the
// render's duration, total and band, which the sound half needs too) and the
// segment list. Reports 0 once the plan is known to have pictures;
// "timeline-export:no-pictures" before that report, "...:media-missing" after.
struct PicturePlan {
  PictureTiming timing;
  SegmentList list;
};
CommandResult<PicturePlan> plan_pictures(const RenderPlan& plan, const RenderContext& context);

// Encodes the windows and joins them: progress within the picture band, and
// the band itself once the video is complete.
CommandResult<PictureRender> encode_pictures(const std::filesystem::path& ffmpeg, const RenderPlan& plan,
                                             PicturePlan pictures, const RenderContext& context);

// Both in turn.
CommandResult<PictureRender> render_pictures(const std::filesystem::path& ffmpeg, const RenderPlan& plan,
                                             const RenderContext& context);

}  // namespace zuvi::timeline
