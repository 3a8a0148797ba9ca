#include "timeline/timeline_render.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "platform/random.hpp"
#include "core/utf8.hpp"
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

// The first of the two halves' failures: it stops the other half's FFmpeg
// runs (which then fail as cancelled) and is the render's answer.
class FirstFailure {
 public:
  void record(const std::string& text) {
    const std::lock_guard lock(mutex_);
    if (!text_) text_ = text;
    happened_ = true;
  }
  [[nodiscard]] bool happened() const { return happened_; }
  [[nodiscard]] std::optional<std::string> text() {
    const std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::optional<std::string> text_;
  std::atomic<bool> happened_{false};
};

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

CommandResult<RenderOutcome> write_timeline_export(const std::filesystem::path& ffmpeg, const RenderPlan& plan,
                                                   const RenderContext& context, const PictureRender& pictures,
                                                   const MixedSound& sound) {
  // The mix's band ends here, also when FFmpeg's last report fell short of
  // its end: the bar does not wait at a mix value while the export is written.
  if (sound.track) context.progress(progress_ceiling);

  StagedExport staged(plan.export_path);
  if (sound.track) {
    const std::vector<std::string> arguments = {
        "-y",   "-hide_banner", "-loglevel", "error",        "-i",        pictures.video.native(),
        "-i",   sound.track->native(), "-map",         "0:v:0",     "-map",
        "1:a:0", "-t",          fixed_text(pictures.duration, 3), "-c:v", "copy",
        "-c:a", "copy",        "-movflags", "+faststart",   staged.path().native()};
    ZUVI_CHECK(run_ffmpeg_with_progress(ffmpeg, arguments, label_mux_audio, context, [](double) {}));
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
  outcome.skipped_audio_clips = sound.skipped_audio_clips;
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
  ZUVI_TRY(plain, with_plain_inputs(plan, inputs));
  ZUVI_TRY(planned, plan_pictures(*plain, context));
  const double duration = planned->timing.duration;
  const double band = planned->timing.band;
  const double total = planned->timing.total;

  // The sound needs only the duration: it is chosen and mixed on a thread of
  // its own while the pictures encode, which takes the longest. Its progress
  // is held back until the picture band is full.
  FirstFailure failure;
  const RenderContext halted{[&] { return failure.happened() || (context.cancel_requested && context.cancel_requested()); },
                             context.progress};
  HeldProgress mix_progress(context.progress);
  const ProgressSink mix_sink = mix_progress.sink();
  const EncodedTimeFn final_progress = banded_progress(mix_sink, band, total);
  CommandResult<MixedSound> sound = MixedSound{};
  CommandResult<PictureRender> pictures = std::unexpected(std::string());
  {
    std::jthread mixer([&] {
      sound = mix_timeline_sound(ffmpeg, *plain, duration, RenderContext{halted.cancel_requested, mix_sink},
                                 final_progress);
      if (!sound) failure.record(sound.error());
    });
    pictures = encode_pictures(ffmpeg, *plain, std::move(*planned), halted);
    if (pictures) {
      mix_progress.open();
    } else {
      failure.record(pictures.error());
    }
  }
  if (auto first = failure.text()) return std::unexpected(std::move(*first));
  return write_timeline_export(ffmpeg, *plain, context, *pictures, *sound);
}

}  // namespace zuvi::timeline
