// The timeline render command: admission, the folders and names of the
// export, each clip's media, then the render itself as one blocking job.
// Everything the render leaves in its work folder goes when the call ends.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/os_error.hpp"
#include "core/text.hpp"
#include "ffmpeg/ffmpeg_location.hpp"
#include "output_download/whole_download.hpp"
#include "platform/files.hpp"
#include "projects/item_names.hpp"
#include "projects/path_resolvers.hpp"
#include "projects/path_text.hpp"
#include "projects/scoped_path.hpp"
#include "projects/workflow_folders.hpp"
#include "shell/command_bodies.hpp"
#include "shell/reply_writers.hpp"
#include "shell/timeline_render_state.hpp"
#include "timeline/render_progress.hpp"
#include "timeline/render_request.hpp"
#include "timeline/timeline_render.hpp"

namespace zuvi::shell::bodies {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view cancelled_text = "timeline-export:cancelled";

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

CommandResult<fs::path> export_folder_for(const OptText& output_dir, const fs::path& outputs) {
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

// A render's progress on its channel, kept inside 0..1.
void report_render_progress(const ProgressChannel& channel, double fraction) {
  channel.send_fraction(timeline::clamp_fraction(fraction));
}

// The render itself, on the blocking pool: it stops at a cancel of the
// command or a stop of the job.
CommandResult<RenderTimelineResult> render_timeline_job(const fs::path& ffmpeg, const timeline::RenderPlan& plan,
                                                        const TimelineRenderState& state, std::stop_token job_stop,
                                                        const ProgressChannel& on_progress) {
  const timeline::RenderContext context{
      [&state, job_stop] { return state.timeline_render_cancelled() || job_stop.stop_requested(); },
      [&on_progress](double fraction) { report_render_progress(on_progress, fraction); }};
  return timeline::run_timeline_render(ffmpeg, plan, context);
}

}  // namespace

CommandOutcome render_timeline(CommandContext& ctx, RenderTimelineRequest timeline, Text workflow_path,
                               OptText output_dir, ProgressChannel on_progress) {
  TimelineRenderState& state = timeline_render_state();
  // Admission also clears a cancel left from before; the guard frees the
  // slot on every way out.
  const auto admitted = state.try_begin(ctx.stop_source());
  if (!admitted) return std::unexpected("timeline-export:busy");
  // A folder text holding a NUL names nothing; it is refused before the
  // workflow's folders are made, so such a call changes nothing on disk.
  if (output_dir && platform::holds_nul(*output_dir)) return std::unexpected("timeline-export:folder-missing");

  auto document = projects::resolve_workflow_path(workflow_path);
  if (!document) return std::unexpected(std::move(document.error()));
  if (auto made = projects::ensure_workflow_folders(*document); !made) return std::unexpected(std::move(made.error()));
  const fs::path workflow_folder = fs::path(*document).parent_path();
  if (workflow_folder.empty()) return std::unexpected("Missing workflow folder");
  const fs::path outputs = workflow_folder / "outputs";
  auto ffmpeg = ffmpeg::require_ffmpeg();
  if (!ffmpeg) return std::unexpected(std::move(ffmpeg.error()));

  const timeline::RenderGeometry geometry = timeline::timeline_render_geometry(timeline.resolution, timeline.aspect_ratio);
  const std::uint32_t fps = timeline::timeline_render_fps(timeline.fps);
  auto export_folder = export_folder_for(output_dir, outputs);
  if (!export_folder) return std::unexpected(std::move(export_folder.error()));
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
  const std::stop_token stop = ctx.stop_token();
  const timeline::ClipMediaFn media = [&](const RenderTimelineClip& clip,
                                          std::size_t index) -> CommandResult<std::optional<fs::path>> {
    output_download::TimelineMediaRequest request;
    request.roots = &ctx.services.workflow_roots;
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
  auto rendered = ctx.run_blocking([&](std::stop_token job_stop) {
    return render_timeline_job(*ffmpeg, plan, state, std::move(job_stop), on_progress);
  });
  if (!rendered) {
    // A cancel that came just before the job began stops it as the runtime
    // stops any job; it is still a cancel.
    if (state.timeline_render_cancelled()) return std::unexpected(std::string(cancelled_text));
    return std::unexpected(std::move(rendered.error()));
  }
  return reply_value(*rendered);
}

}  // namespace zuvi::shell::bodies
