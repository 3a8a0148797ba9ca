#pragma once

// What the render command hands the render pipeline: the flat clip lists,
// the output geometry and the work folder, plus the context through which a
// render is cancelled and reports its progress.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zuvi::timeline {

struct RenderPlanClip {
  // "image" (compared exactly) is a still picture; anything else is video.
  std::string kind;
  // Absent when the clip's asset names no media file: the clip is counted as
  // skipped and its time stays black.
  std::optional<std::filesystem::path> media_path;
  double start_seconds = 0;
  double duration_seconds = 0;
  double source_in_seconds = 0;
  std::optional<double> source_out_seconds;
  double volume = 1;
};

struct RenderPlan {
  std::vector<RenderPlanClip> picture_clips;
  std::vector<RenderPlanClip> audio_clips;
  std::filesystem::path export_path;
  std::filesystem::path work_folder;
  double duration_seconds = 0;
  std::uint32_t fps = 30;
  std::uint32_t height = 0;
  std::uint32_t width = 0;
};

// Receives the render's overall fraction.
using ProgressSink = std::function<void(double)>;
// Receives a run's encoded time in seconds.
using EncodedTimeFn = std::function<void(double)>;

struct RenderContext {
  // Read before every FFmpeg run and after every progress line of a run; the
  // application passes the process-wide render cancel flag.
  std::function<bool()> cancel_requested;
  ProgressSink progress;
};

}  // namespace zuvi::timeline
