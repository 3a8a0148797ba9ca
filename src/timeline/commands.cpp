#include "timeline/commands.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/json_struct.hpp"
#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "core/text.hpp"
#include "ffmpeg/ffmpeg_location.hpp"
#include "output_download/whole_download.hpp"
#include "platform/files.hpp"
#include "projects/item_names.hpp"
#include "projects/project_replies.hpp"
#include "projects/path_resolvers.hpp"
#include "projects/path_text.hpp"
#include "projects/scoped_path.hpp"
#include "projects/workflow_folders.hpp"
#include "timeline/render_progress.hpp"
#include "timeline/render_request.hpp"
#include "timeline/timeline_render.hpp"

namespace zuvi::timeline {

namespace {

namespace jr = core::json_read;
using jr::Json;
using jr::Read;

// --- RenderTimelineAssetRef ---

Read<void> set_asset_ref(RenderTimelineAssetRef& out, std::size_t index, const Json& v) {
  switch (index) {
    case 0: return jr::assign(out.path, [&] { return jr::read_text(v); });
    case 1: return jr::assign(out.project_path, [&] { return jr::read_text(v); });
    default: return jr::assign(out.url, [&] { return jr::read_text(v); });
  }
}

constexpr jr::StructShape<RenderTimelineAssetRef, 3> kAssetRefShape{
    "struct RenderTimelineAssetRef",
    "struct RenderTimelineAssetRef with 3 elements",
    {{{"path", false}, {"projectPath", false}, {"url", false}}},
    &set_asset_ref};

// --- RenderTimelineClip ---

Read<void> set_clip(RenderTimelineClip& out, std::size_t index, const Json& v) {
  switch (index) {
    case 0: return jr::assign(out.asset, [&] { return read_render_timeline_asset_ref(v); });
    case 1: return jr::assign(out.duration_seconds, [&] { return jr::read_f64(v); });
    case 2: return jr::assign(out.kind, [&] { return jr::read_text(v); });
    case 3: return jr::assign(out.name, [&] { return jr::read_text(v); });
    case 4: return jr::assign(out.source_in_seconds, [&] { return jr::read_f64(v); });
    case 5: return jr::assign(out.source_out_seconds, [&] { return jr::read_f64(v); });
    case 6: return jr::assign(out.start_seconds, [&] { return jr::read_f64(v); });
    default: return jr::assign(out.volume, [&] { return jr::read_f64(v); });
  }
}

constexpr jr::StructShape<RenderTimelineClip, 8> kClipShape{
    "struct RenderTimelineClip",
    "struct RenderTimelineClip with 8 elements",
    {{{"asset", false},
      {"durationSeconds", true},
      {"kind", true},
      {"name", true},
      {"sourceInSeconds", false},
      {"sourceOutSeconds", false},
      {"startSeconds", true},
      {"volume", false}}},
    &set_clip};

// --- RenderTimelineTrack ---

Read<void> set_track(RenderTimelineTrack& out, std::size_t index, const Json& v) {
  switch (index) {
    case 0: return jr::assign(out.kind, [&] { return jr::read_text(v); });
    case 1: return jr::assign(out.hidden, [&] { return jr::read_bool(v); });
    case 2: return jr::assign(out.muted, [&] { return jr::read_bool(v); });
    default:
      return jr::assign(out.clips, [&] { return jr::read_list<RenderTimelineClip>(v, read_render_timeline_clip); });
  }
}

constexpr jr::StructShape<RenderTimelineTrack, 4> kTrackShape{
    "struct RenderTimelineTrack",
    "struct RenderTimelineTrack with 4 elements",
    {{{"kind", true}, {"hidden", false}, {"muted", false}, {"clips", true}}},
    &set_track};

// --- RenderTimelineRequest ---

Read<void> set_request(RenderTimelineRequest& out, std::size_t index, const Json& v) {
  switch (index) {
    case 0: return jr::assign(out.name, [&] { return jr::read_text(v); });
    case 1: return jr::assign(out.aspect_ratio, [&] { return jr::read_text(v); });
    case 2: return jr::assign(out.duration_seconds, [&] { return jr::read_f64(v); });
    case 3: return jr::assign(out.fps, [&] { return jr::read_f64(v); });
    case 4: return jr::assign(out.resolution, [&] { return jr::read_text(v); });
    default:
      return jr::assign(out.tracks, [&] { return jr::read_list<RenderTimelineTrack>(v, read_render_timeline_track); });
  }
}

constexpr jr::StructShape<RenderTimelineRequest, 6> kRequestShape{
    "struct RenderTimelineRequest",
    "struct RenderTimelineRequest with 6 elements",
    {{{"name", true},
      {"aspectRatio", true},
      {"durationSeconds", true},
      {"fps", true},
      {"resolution", true},
      {"tracks", true}}},
    &set_request};

// --- TimelineMediaCacheRequest ---

Read<void> set_cache_request(TimelineMediaCacheRequest& out, std::size_t index, const Json& v) {
  switch (index) {
    case 0: return jr::assign(out.clip_id, [&] { return jr::read_text(v); });
    case 1: return jr::assign(out.duration_seconds, [&] { return jr::read_f64(v); });
    case 2: return jr::assign(out.frame_count, [&] { return jr::read_u32(v); });
    case 3: return jr::assign(out.kind, [&] { return jr::read_text(v); });
    case 4: return jr::assign(out.path, [&] { return jr::read_text(v); });
    case 5: return jr::assign(out.waveform_peak_count, [&] { return jr::read_u64(v); });
    default: return jr::assign(out.workflow_path, [&] { return jr::read_text(v); });
  }
}

constexpr jr::StructShape<TimelineMediaCacheRequest, 7> kCacheRequestShape{
    "struct TimelineMediaCacheRequest",
    "struct TimelineMediaCacheRequest with 7 elements",
    {{{"clipId", false},
      {"durationSeconds", false},
      {"frameCount", false},
      {"kind", true},
      {"path", true},
      {"waveformPeakCount", false},
      {"workflowPath", false}}},
    &set_cache_request};

}  // namespace

Read<RenderTimelineAssetRef> read_render_timeline_asset_ref(const Json& value) {
  return jr::read_struct(value, kAssetRefShape);
}
Read<RenderTimelineClip> read_render_timeline_clip(const Json& value) { return jr::read_struct(value, kClipShape); }
Read<RenderTimelineTrack> read_render_timeline_track(const Json& value) { return jr::read_struct(value, kTrackShape); }
Read<RenderTimelineRequest> deserialize_render_timeline_request(const Json& value) {
  return jr::read_struct(value, kRequestShape);
}
Read<TimelineMediaCacheRequest> deserialize_timeline_media_cache_request(const Json& value) {
  return jr::read_struct(value, kCacheRequestShape);
}

void write_json(core::JsonWriter& out, const RenderTimelineResult& value) {
  out.begin_object().key("output");
  write_json(out, value.output);
  out.member("segmentCount", value.segment_count)
      .member("width", value.width)
      .member("height", value.height)
      .member("fps", value.fps)
      .member("skippedVisualClips", value.skipped_visual_clips)
      .member("skippedAudioClips", value.skipped_audio_clips)
      .end_object();
}

void write_json(core::JsonWriter& out, const TimelineMediaCacheResult& value) {
  out.begin_object().member("cacheKey", value.cache_key).member("path", value.path);
  out.member("posterPath", value.poster_path);
  out.member("thumbnailStripPath", value.thumbnail_strip_path);
  out.member("waveformPeakPath", value.waveform_peak_path);
  out.member("waveformPath", value.waveform_path);
  out.member("warning", value.warning);
  out.end_object();
}

TimelineRenderState& timeline_render_state() {
  static TimelineRenderState state;
  return state;
}

namespace commands {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view cancelled_text = "timeline-export:cancelled";

// A render refused at admission; a cancel that reached it while it waited
// answers as any cancelled render does.
std::string_view refusal_text(TimelineRenderState::Refusal refusal) {
  switch (refusal) {
    case TimelineRenderState::Refusal::busy: return "timeline-export:busy";
    case TimelineRenderState::Refusal::still_stopping: return "timeline-export:still-stopping";
    case TimelineRenderState::Refusal::cancelled: return cancelled_text;
  }
  return "timeline-export:busy";
}

// Once the clips are being collected, the call takes its work folder with it
// however it ends. The export itself is written under a hidden name and takes
// its own only when whole (the pipeline removes an unfinished one), so a
// failed call has nothing under the export's name to remove: a file found
// there is someone else's.
class RenderLeftovers {
 public:
  explicit RenderLeftovers(fs::path work_folder) : work_folder_(std::move(work_folder)) {}
  RenderLeftovers(const RenderLeftovers&) = delete;
  RenderLeftovers& operator=(const RenderLeftovers&) = delete;
  ~RenderLeftovers() {
    std::error_code ignored;
    fs::remove_all(work_folder_, ignored);
  }

 private:
  fs::path work_folder_;
};

CommandResult<fs::path> export_folder_for(const std::optional<std::string>& output_dir, const fs::path& outputs) {
  if (output_dir) {
    const std::string_view chosen = core::trim_text(*output_dir);
    if (!chosen.empty()) {
      // A relative folder would be taken against whatever this process's
      // working folder is, and one starting with '-' would reach FFmpeg as
      // an option: only an absolute folder names the export's place.
      if (!projects::is_absolute_path(chosen) || !platform::is_directory(fs::path(chosen))) {
        return std::unexpected("timeline-export:folder-missing");
      }
      return fs::path(chosen);
    }
  }
  return outputs / "exports";
}

// A render's progress on its channel, kept inside 0..1; FFmpeg may report
// far more often than the page can show, so the channel takes the latest
// value at most every progress_interval.
void report_render_progress(core::ThrottledFractions& progress, double fraction) {
  progress.report(timeline::clamp_fraction(fraction));
}

// The render itself, on the blocking pool: it stops at a cancel of the
// command or a stop of the job.
CommandResult<RenderTimelineResult> render_timeline_job(const fs::path& ffmpeg, const timeline::RenderPlan& plan,
                                                        const TimelineRenderState& state, std::stop_token job_stop,
                                                        core::ThrottledFractions& progress) {
  const timeline::RenderContext context{
      [&state, job_stop] { return state.timeline_render_cancelled() || job_stop.stop_requested(); },
      [&progress](double fraction) { report_render_progress(progress, fraction); }};
  return timeline::run_timeline_render(ffmpeg, plan, context);
}

}  // namespace

CommandOutcome cancel_timeline_render(CommandRun&) {
  timeline_render_state().request_cancel();
  return reply_none();
}

TimelineRenderState::Claim claim_timeline_render() { return timeline_render_state().claim(); }

CommandOutcome prepare_timeline_media_cache(CommandRun& run, const projects::WorkflowFileRoots& roots,
                                            TimelineMediaCacheRequest request) {
  return run.run_blocking([&] { return to_outcome(build_timeline_media_cache(roots, request)); });
}

// The render: admission, the folders and names of the export, each clip's
// media, then the render itself as one blocking job. Everything the render
// leaves in its work folder goes when the call ends.
CommandOutcome render_timeline(CommandRun& run, const TimelineRenderState::Claim& claim,
                               const projects::WorkflowFileRoots& roots, RenderTimelineRequest timeline,
                               std::string workflow_path, std::optional<std::string> output_dir,
                               core::ProgressChannel on_progress) {
  TimelineRenderState& state = timeline_render_state();
  // Admission refuses the render as cancelled when a cancel came since it was
  // dispatched, and clears a cancel left from before; the guard frees the
  // slot on every way out.
  const auto admitted = state.try_begin(claim, run.stop_source());
  if (!admitted) return std::unexpected(std::string(refusal_text(admitted.error())));
  // A folder text holding a NUL names nothing; it is refused before the
  // workflow's folders are made, so such a call changes nothing on disk.
  if (output_dir && platform::holds_nul(*output_dir)) return std::unexpected("timeline-export:folder-missing");

  ZUVI_TRY(document, projects::resolve_workflow_path(workflow_path));
  ZUVI_CHECK(projects::ensure_workflow_folders(*document));
  const fs::path workflow_folder = fs::path(*document).parent_path();
  if (workflow_folder.empty()) return std::unexpected("Missing workflow folder");
  const fs::path outputs = workflow_folder / "outputs";
  ZUVI_TRY(ffmpeg, ffmpeg::require_ffmpeg());

  const timeline::RenderGeometry geometry = timeline::timeline_render_geometry(timeline.resolution, timeline.aspect_ratio);
  const std::uint32_t fps = timeline::timeline_render_fps(timeline.fps);
  ZUVI_TRY(export_folder, export_folder_for(output_dir, outputs));
  const bool default_folder = *export_folder == outputs / "exports";

  // One stamp names both the export and the work folder.
  const std::string stamp = projects::epoch_millis_text();
  const fs::path export_path =
      projects::unique_destination_path(*export_folder, timeline::timeline_render_file_name(timeline.name, stamp));
  const fs::path work_folder = outputs / ".zuvi" / "temp" / "renders" / ("render-" + stamp);

  // Judged before anything is made: a link inside the outputs folder that
  // leads out must not get folders made at its far end.
  if (default_folder) {
    if (auto inside = projects::ensure_inside_project_root(outputs.native(), export_path.native()); !inside) {
      return std::unexpected(std::move(inside.error()));
    }
  }
  if (auto inside = projects::ensure_inside_project_root(outputs.native(), work_folder.native()); !inside) {
    return std::unexpected(std::move(inside.error()));
  }
  if (auto made = platform::make_directories(*export_folder); !made) {
    return std::unexpected("Failed to create exports folder '" + export_folder->native() +
                           "': " + core::os_error_text(made.error()));
  }
  if (auto made = platform::make_directories(work_folder); !made) {
    return std::unexpected("Failed to create render temp folder '" + work_folder.native() +
                           "': " + core::os_error_text(made.error()));
  }

  const RenderLeftovers leftovers(work_folder);
  const std::stop_token stop = run.stop_token();
  const timeline::ClipMediaFn media = [&](const RenderTimelineClip& clip,
                                          std::size_t index) -> CommandResult<std::optional<fs::path>> {
    output_download::TimelineMediaRequest request;
    request.roots = &roots;
    request.workflow_path = *document;
    request.work_folder = work_folder.native();
    request.asset = {clip.asset->project_path, clip.asset->path, clip.asset->url};
    request.kind = clip.kind;
    request.name = clip.name;
    request.sequence = static_cast<unsigned>(index);
    // A cancel reaches a download at once instead of after it, and the
    // render then ends as cancelled rather than as a clip failure.
    request.abort = [stop] { return stop.stop_requested(); };
    auto found = output_download::download_timeline_media(request);
    if (!found) {
      if (state.timeline_render_cancelled()) return std::unexpected(std::string(cancelled_text));
      return std::unexpected(std::move(found.error()));
    }
    if (!*found) return std::nullopt;
    return fs::path(**found);
  };
  auto clips = timeline::collect_plan_clips(timeline, media);
  if (!clips) {
    if (state.timeline_render_cancelled()) return std::unexpected(std::string(cancelled_text));
    return std::unexpected(std::move(clips.error()));
  }

  timeline::RenderPlan plan;
  plan.picture_clips = std::move(clips->picture_clips);
  plan.audio_clips = std::move(clips->audio_clips);
  plan.export_path = export_path;
  plan.work_folder = work_folder;
  plan.duration_seconds = timeline::timeline_plan_duration(timeline.duration_seconds);
  plan.fps = fps;
  plan.width = geometry.width;
  plan.height = geometry.height;

  // A cancel during the preparation stops the render before its first
  // FFmpeg run, as it would inside the job.
  if (state.timeline_render_cancelled()) return std::unexpected(std::string(cancelled_text));
  core::ThrottledFractions progress(on_progress);
  auto rendered = run.run_blocking([&](std::stop_token job_stop) {
    return render_timeline_job(*ffmpeg, plan, state, std::move(job_stop), progress);
  });
  // The last fraction (1 when the export is written) goes out before the answer.
  progress.flush();
  if (!rendered) {
    // A cancel that came just before the job began stops it as the runtime
    // stops any job; it is still a cancel.
    if (state.timeline_render_cancelled()) return std::unexpected(std::string(cancelled_text));
    return std::unexpected(std::move(rendered.error()));
  }
  return reply_value(*rendered);
}

}  // namespace commands

}  // namespace zuvi::timeline
