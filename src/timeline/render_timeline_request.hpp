/*
 * Plain nested values with no behaviour of their own: a request owns its tracks and each track its
 * clips, and an absent optional stays distinct from a zero, a false or an empty string.
 */
#pragma once

// The timeline the page asks to render, as the render command reads it.

#include <optional>
#include <string>
#include <vector>

namespace zuvi::timeline {

struct RenderTimelineAssetRef {
  std::optional<std::string> path;
  std::optional<std::string> project_path;
  std::optional<std::string> url;
};

struct RenderTimelineClip {
  std::optional<RenderTimelineAssetRef> asset;
  // Zero also when never set: unlike the optional source bounds, it cannot tell a missing length
  // from a given zero.
  double duration_seconds = 0;
  std::string kind;
  std::string name;
  std::optional<double> source_in_seconds;
  std::optional<double> source_out_seconds;
  double start_seconds = 0;
  std::optional<double> volume;
};

struct RenderTimelineTrack {
  std::string kind;
  std::optional<bool> hidden;
  std::optional<bool> muted;
  std::vector<RenderTimelineClip> clips;
};

struct RenderTimelineRequest {
  std::string name;
  std::string aspect_ratio;
  double duration_seconds = 0;
  double fps = 0;
  std::string resolution;
  std::vector<RenderTimelineTrack> tracks;
};

}  // namespace zuvi::timeline
