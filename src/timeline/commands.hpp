#pragma once

// The timeline commands as the command table calls them: the readers of the
// requests they take, the writers of the replies they give, the render's
// process-wide state and the bodies.

#include <optional>
#include <string>

#include "core/command_reply.hpp"
#include "core/command_run.hpp"
#include "core/json_read.hpp"
#include "core/json_writer.hpp"
#include "core/progress_channel.hpp"
#include "projects/workflow_file_roots.hpp"
#include "timeline/media_cache.hpp"
#include "timeline/render_timeline_request.hpp"
#include "timeline/timeline_render.hpp"
#include "timeline/timeline_render_state.hpp"

namespace zuvi::timeline {

using RenderTimelineResult = RenderOutcome;

core::json_read::Read<RenderTimelineRequest> deserialize_render_timeline_request(const core::json_read::Json& value);
core::json_read::Read<TimelineMediaCacheRequest> deserialize_timeline_media_cache_request(
    const core::json_read::Json& value);
// One record each, for tests and nested use.
core::json_read::Read<RenderTimelineTrack> read_render_timeline_track(const core::json_read::Json& value);
core::json_read::Read<RenderTimelineClip> read_render_timeline_clip(const core::json_read::Json& value);
core::json_read::Read<RenderTimelineAssetRef> read_render_timeline_asset_ref(const core::json_read::Json& value);

// {output, segmentCount, width, height, fps, skippedVisualClips, skippedAudioClips}
void write_json(core::JsonWriter& out, const RenderTimelineResult& value);
// {cacheKey, path, posterPath, thumbnailStripPath, waveformPeakPath, waveformPath, warning}
void write_json(core::JsonWriter& out, const TimelineMediaCacheResult& value);

namespace commands {

using core::CommandRun;

CommandOutcome cancel_timeline_render(CommandRun& run);
// The render's place among the cancels, taken when render_timeline is
// dispatched (see TimelineRenderState::Claim).
TimelineRenderState::Claim claim_timeline_render();
CommandOutcome prepare_timeline_media_cache(CommandRun& run, const projects::WorkflowFileRoots& roots,
                                            TimelineMediaCacheRequest request);
CommandOutcome render_timeline(CommandRun& run, const TimelineRenderState::Claim& claim,
                               const projects::WorkflowFileRoots& roots, RenderTimelineRequest timeline,
                               std::string workflow_path, std::optional<std::string> output_dir,
                               core::ProgressChannel on_progress);

}  // namespace commands

}  // namespace zuvi::timeline
