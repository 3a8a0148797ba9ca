#include "timeline/timeline_render.hpp"

#include <map>

#include "core/os_error.hpp"
#include "platform/random.hpp"
#include "core/utf8.hpp"
#include "ffmpeg/media_probe.hpp"
#include "ffmpeg/plain_input.hpp"
#include "platform/files.hpp"
#include "projects/item_names.hpp"
#include "timeline/ffmpeg_run.hpp"
#include "timeline/ffmpeg_text.hpp"
#include "timeline/render_progress.hpp"

namespace zuvi::timeline {

namespace {

projects::ProjectFileEntry export_entry(const std::filesystem::path& export_path) {
  projects::ProjectFileEntry entry;
  entry.path = export_path.native();
  entry.name = export_path.filename().native();
  if (entry.name.empty() || core::first_invalid_utf8(entry.name)) entry.name = "timeline-render.mp4";
  entry.kind = projects::media_kind_for_path(export_path.native());
  if (auto info = platform::status(export_path)) entry.size_bytes = static_cast<std::uint64_t>(info->st_size);
  return entry;
}

std::string timeline_render_write_error(const std::filesystem::path& path, int error) {
  return "Failed to write timeline render '" + path.native() + "': " + core::os_error_text(error);
}

// The export as it is being written: under a hidden name beside its own
// (ending in the same extension, so that FFmpeg picks the same container),
// and moved to the export's name only once it is whole. Nobody meets part of
// it under that name, and the render's last report comes as it appears.
// Dropped before it is placed, it is removed.
class StagedExport {
 public:
  explicit StagedExport(const std::filesystem::path& export_path)
      : path_(export_path.parent_path() / ("." + export_path.filename().native() + ".rendering-" +
                                           platform::random_alphanumeric(8) + export_path.extension().native())) {}
  StagedExport(const StagedExport&) = delete;
  StagedExport& operator=(const StagedExport&) = delete;
  ~StagedExport() {
    if (!placed_) (void)platform::remove_file(path_);
  }

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  // Under the export's name, or the next free one when something took that
  // name while the render ran: nothing already there is ever replaced.
  CommandResult<std::filesystem::path> place(const std::filesystem::path& export_path) {
    auto placed = projects::place_under_free_name(
        export_path.parent_path(), export_path.filename().native(), projects::NameStyle::file,
        [this](const std::filesystem::path& candidate) { return platform::move_no_replace(path_, candidate); });
    if (!placed) return std::unexpected(timeline_render_write_error(placed.error().path, placed.error().error));
    placed_ = true;
    return std::move(*placed);
  }

 private:
  std::filesystem::path path_;
  bool placed_ = false;
};

}  // namespace

CommandResult<void> mix_timeline_audio(const std::filesystem::path& ffmpeg, const std::vector<AudioSegment>& inputs,
                                       double duration, const std::filesystem::path& output,
                                       const std::vector<std::string>& codec, bool limiter,
                                       const RenderContext& context, const EncodedTimeFn& progress) {
  return run_ffmpeg_with_progress(ffmpeg, mix_arguments(inputs, duration, output, codec, limiter), label_mix_audio,
                                  context, progress);
}

ChosenSound choose_timeline_sound(const std::filesystem::path& ffmpeg, const std::vector<RenderPlanClip>& clips,
                                  double duration) {
  ChosenSound chosen;
  for (const RenderPlanClip& clip : clips) {
    const std::optional<AudibleSpan> span = audible_span(clip, duration);
    if (!span) continue;
    if (!clip.media_path) {
      ++chosen.skipped;
      continue;
    }
    // A file FFmpeg cannot read or without sound is silence, not a failure.
    auto probe = ffmpeg::probe_media_info(ffmpeg, *clip.media_path);
    if (!probe || !probe->audio_channels) continue;
    chosen.kept.push_back(KeptAudioClip{*span, *clip.media_path, *probe->audio_channels, clip.volume});
  }
  return chosen;
}

CommandResult<RenderOutcome> finish_timeline_render(const std::filesystem::path& ffmpeg, const RenderPlan& plan,
                                                    const RenderContext& context, const PictureRender& pictures) {
  ChosenSound sound = choose_timeline_sound(ffmpeg, plan.audio_clips, pictures.duration);
  std::vector<AudioSegment> segments = build_render_segments(sound.kept);
  sort_render_segments(segments);
  const std::vector<MixRun> runs = plan_mix_runs(merge_contiguous_segments(segments), plan.work_folder);

  const EncodedTimeFn final_progress = banded_progress(context.progress, pictures.band, pictures.total);
  const EncodedTimeFn quiet = [](double) {};
  for (const MixRun& run : runs) {
    if (auto mixed = mix_timeline_audio(ffmpeg, run.inputs, pictures.duration, run.output, run.codec, run.final,
                                        context, run.final ? final_progress : quiet);
        !mixed) {
      return std::unexpected(std::move(mixed.error()));
    }
  }

  // The mix's band ends here, also when FFmpeg's last report fell short of
  // its end: the bar does not wait at a mix value while the export is written.
  if (!runs.empty()) context.progress(progress_ceiling);

  StagedExport staged(plan.export_path);
  if (!runs.empty()) {
    const std::vector<std::string> arguments = {
        "-y",   "-hide_banner", "-loglevel", "error",        "-i",        pictures.video.native(),
        "-i",   runs.back().output.native(), "-map",         "0:v:0",     "-map",
        "1:a:0", "-t",          fixed_text(pictures.duration, 3), "-c:v", "copy",
        "-c:a", "copy",        "-movflags", "+faststart",   staged.path().native()};
    if (auto muxed = run_ffmpeg_with_progress(ffmpeg, arguments, label_mux_audio, context, quiet); !muxed) {
      return std::unexpected(std::move(muxed.error()));
    }
  } else if (auto copied = platform::copy_file_over(pictures.video, staged.path()); !copied) {
    return std::unexpected(timeline_render_write_error(plan.export_path, copied.error()));
  }
  auto placed = staged.place(plan.export_path);
  if (!placed) return std::unexpected(std::move(placed.error()));
  context.progress(1);

  RenderOutcome outcome;
  outcome.output = export_entry(*placed);
  outcome.segment_count = pictures.segments.size();
  outcome.width = plan.width;
  outcome.height = plan.height;
  outcome.fps = plan.fps;
  outcome.skipped_visual_clips = pictures.skipped_visual_clips;
  outcome.skipped_audio_clips = sound.skipped;
  return outcome;
}

namespace {

// The plan with every media path that FFmpeg would read as a pattern
// replaced by a link of a plain name, one per file; the links live as long
// as `inputs`.
CommandResult<RenderPlan> with_plain_inputs(const RenderPlan& plan, std::vector<ffmpeg::PlainInput>& inputs) {
  RenderPlan plain = plan;
  std::map<std::filesystem::path, std::filesystem::path> links;
  for (auto* clips : {&plain.picture_clips, &plain.audio_clips}) {
    for (RenderPlanClip& clip : *clips) {
      if (!clip.media_path || !ffmpeg::may_read_as_pattern(clip.media_path->native())) continue;
      auto link = links.find(*clip.media_path);
      if (link == links.end()) {
        auto made = ffmpeg::PlainInput::make(*clip.media_path);
        if (!made) return std::unexpected(ffmpeg::plain_input_failure(*clip.media_path, made.error()));
        link = links.emplace(*clip.media_path, made->path()).first;
        inputs.push_back(std::move(*made));
      }
      clip.media_path = link->second;
    }
  }
  return plain;
}

}  // namespace

CommandResult<RenderOutcome> run_timeline_render(const std::filesystem::path& ffmpeg, const RenderPlan& plan,
                                                 const RenderContext& context) {
  std::vector<ffmpeg::PlainInput> inputs;
  auto plain = with_plain_inputs(plan, inputs);
  if (!plain) return std::unexpected(std::move(plain.error()));
  auto pictures = render_pictures(ffmpeg, *plain, context);
  if (!pictures) return std::unexpected(std::move(pictures.error()));
  return finish_timeline_render(ffmpeg, *plain, context, *pictures);
}

}  // namespace zuvi::timeline
