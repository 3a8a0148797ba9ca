#pragma once

// A whole timeline render: the pictures, then the sound mixed from the audio
// clips and put beside them in the export file, or the pictures alone when
// no clip gives sound.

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

// Mixes at most max_mix_inputs inputs into `output` in one FFmpeg run,
// exactly `duration` long.
CommandResult<void> mix_timeline_audio(const std::filesystem::path& ffmpeg, const std::vector<AudioSegment>& inputs,
                                       double duration, const std::filesystem::path& output,
                                       const std::vector<std::string>& codec, bool limiter,
                                       const RenderContext& context, const EncodedTimeFn& progress);

struct ChosenSound {
  std::vector<KeptAudioClip> kept;
  // Clips in range that name no media file.
  std::size_t skipped = 0;
};

// The audio clips that will be heard: probed one by one with FFmpeg; a clip
// whose file cannot be read or has no audio stream is left out uncounted.
ChosenSound choose_timeline_sound(const std::filesystem::path& ffmpeg, const std::vector<RenderPlanClip>& clips,
                                  double duration);

// The audio half after the pictures: the mix, then the mux (or a copy of
// the pictures alone), then progress 1 and the outcome.
CommandResult<RenderOutcome> finish_timeline_render(const std::filesystem::path& ffmpeg, const RenderPlan& plan,
                                                    const RenderContext& context, const PictureRender& pictures);

CommandResult<RenderOutcome> run_timeline_render(const std::filesystem::path& ffmpeg, const RenderPlan& plan,
                                                 const RenderContext& context);

}  // namespace zuvi::timeline
