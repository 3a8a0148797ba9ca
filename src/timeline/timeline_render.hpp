#pragma once

// A whole timeline render: the pictures, and beside them the sound mixed
// from the audio clips, put together in the export file, or the pictures
// alone when no clip gives sound.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/command_error.hpp"
#include "projects/project_replies.hpp"
#include "timeline/audio_plan.hpp"
#include "timeline/picture_render.hpp"
#include "timeline/render_plan.hpp"
#include "timeline/timeline_sound.hpp"

namespace zuvi::timeline {

struct RenderOutcome {
  projects::ProjectFileEntry output;
  std::uint64_t segment_count = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 0;
  std::uint64_t skipped_visual_clips = 0;
  std::uint64_t skipped_audio_clips = 0;
};

// The export after both halves: progress at the mix's ceiling when there is
// a track, the mux (or a copy of the pictures alone), the export placed, then
// progress 1 and the outcome.
CommandResult<RenderOutcome> write_timeline_export(const std::filesystem::path& ffmpeg, const RenderPlan& plan,
                                                   const RenderContext& context, const PictureRender& pictures,
                                                   const MixedSound& sound);

// The pictures encode while the sound half (probes, then mixes) runs beside
// them; the first failure of either stops the other's FFmpeg runs and is the
// render's answer, and a cancel ends both.
CommandResult<RenderOutcome> run_timeline_render(const std::filesystem::path& ffmpeg, const RenderPlan& plan,
                                                 const RenderContext& context);

}  // namespace zuvi::timeline
