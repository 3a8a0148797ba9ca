#pragma once

// How the render command turns the page's timeline into a render plan: the
// picture size and frame rate, the export file's name, the picture pieces
// left visible when earlier tracks cover later ones, and the clip lists with
// each clip's media found one clip at a time.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.hpp"
#include "timeline/render_timeline_request.hpp"
#include "timeline/render_plan.hpp"

namespace zuvi::timeline {

struct RenderGeometry {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

RenderGeometry timeline_render_geometry(std::string_view resolution, std::string_view aspect_ratio);

// "{stem}_{stamp}.mp4", the stem made from the timeline's name.
std::string timeline_render_file_name(std::string_view name, std::string_view stamp);

// Rounded and held to 1..120; 24 when not finite.
std::uint32_t timeline_render_fps(double fps);

// The request's duration when above 0.1 s, else 0.1 s.
double timeline_plan_duration(double duration_seconds);

// One list of clips per picture track, earlier tracks first: the pieces of
// each clip that no earlier track covers.
std::vector<RenderPlanClip> plan_timeline_render(const std::vector<std::vector<RenderPlanClip>>& layers);

// Finds a clip's media: a local file, none, or the error text. `index`
// counts the clips of the list being made.
using ClipMediaFn = std::function<CommandResult<std::optional<std::filesystem::path>>(
    const RenderTimelineClip& clip, std::size_t index)>;

// The picture pieces and the sound clips of the request, media looked up
// one clip at a time, in order. A lookup error answers "Clip '{0}' media is
// unavailable: {1}" for a picture clip, "Clip '{0}' audio is unavailable:
// {1}" for a sound clip.
struct PlanClips {
  std::vector<RenderPlanClip> picture_clips;
  std::vector<RenderPlanClip> audio_clips;
};
CommandResult<PlanClips> collect_plan_clips(const RenderTimelineRequest& timeline, const ClipMediaFn& media);

}  // namespace zuvi::timeline
