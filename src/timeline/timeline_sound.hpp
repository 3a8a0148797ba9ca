#pragma once

// The sound half of a render: which audio clips are heard (each file probed
// once, several at a time), then the mix runs that turn them into one track.
// It needs only the render's duration, so it can run while the pictures
// encode.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/command_error.hpp"
#include "timeline/audio_plan.hpp"
#include "timeline/render_plan.hpp"

namespace zuvi::timeline {

// Probes run at once at most; a render rarely has more distinct sound files.
inline constexpr std::size_t max_parallel_probes = 8;

// Mixes at most max_mix_inputs inputs into `output` in one FFmpeg run,
// exactly `duration` long.
CommandResult<void> mix_timeline_audio(const std::filesystem::path& ffmpeg, const std::vector<AudioSegment>& inputs,
                                       double duration, const std::filesystem::path& output,
                                       const std::vector<std::string>& codec, bool limiter,
                                       const RenderContext& context, const EncodedTimeFn& progress);

// The audio channel count of each file, in the order given (none: FFmpeg
// cannot read it, or it has no audio stream). Each file is probed once, up
// to max_parallel_probes at a time. Once `stop` answers true no further
// probe starts, and the files not probed answer none.
std::vector<std::optional<std::uint64_t>> probe_audio_channels(const std::filesystem::path& ffmpeg,
                                                               const std::vector<std::filesystem::path>& files,
                                                               const std::function<bool()>& stop = {});

struct ChosenSound {
  std::vector<KeptAudioClip> kept;
  // Clips in range that name no media file.
  std::size_t skipped = 0;
};

// The audio clips that will be heard, in plan order: a clip whose file
// cannot be read or has no audio stream is left out uncounted.
ChosenSound choose_timeline_sound(const std::filesystem::path& ffmpeg, const std::vector<RenderPlanClip>& clips,
                                  double duration, const std::function<bool()>& stop = {});

struct MixedSound {
  // "timeline-audio.m4a" in the work folder; none when no clip gives sound.
  std::optional<std::filesystem::path> track;
  std::size_t skipped_audio_clips = 0;
};

// Chooses the sound and mixes it, `duration` long; only the final mix
// reports, through `final_progress` (its encoded time in seconds).
CommandResult<MixedSound> mix_timeline_sound(const std::filesystem::path& ffmpeg, const RenderPlan& plan,
                                             double duration, const RenderContext& context,
                                             const EncodedTimeFn& final_progress);

}  // namespace zuvi::timeline
