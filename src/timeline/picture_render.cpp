/*
 * Turns a render plan into one picture video. The plan is first settled into timing and segments,
 * then cut into windows, and the windows are encoded one after another, because the progress
 * offset of each is the frame count of those before it. Several window files are joined by a
 * stream copy through a list file in the work folder. A failing step ends the render with its
 * error.
 */
#include "timeline/picture_render.hpp"

#include "core/propagate.hpp"
#include "file_helpers/atomic_write.hpp"
#include "core/os_error.hpp"
#include "ffmpeg/plain_input.hpp"
#include "timeline/ffmpeg_run.hpp"
#include "timeline/render_progress.hpp"

namespace zuvi::timeline {

CommandResult<void> write_concat_list(const std::filesystem::path& list,
                                      const std::vector<std::filesystem::path>& window_files) {
  // Written through a staged file, so FFmpeg never reads a list cut short.
  if (auto written = file_helpers::write_file_atomically(list, concat_list_text(window_files)); !written) {
    return std::unexpected("Failed to write FFmpeg concat list: " + core::os_error_text(written.error()));
  }
  return {};
}

CommandResult<PicturePlan> plan_pictures(const RenderPlan& plan, const RenderContext& context) {
  ZUVI_TRY(timing, prepare_picture_timing(plan));
  context.progress(0);

  ZUVI_TRY(list, build_segment_list(timing->clips, timing->duration, plan.fps));
  // The flag is settled before any window is encoded, since encode_window builds its arguments
  // from these same segments. Black and video segments pass through untouched.
  for (PictureSegment& segment : list->segments) {
    if (auto* image = std::get_if<ImageSegment>(&segment)) image->gif = ffmpeg::is_gif_file(image->path);
  }
  return PicturePlan{std::move(*timing), std::move(*list)};
}

CommandResult<PictureRender> render_pictures(const std::filesystem::path& ffmpeg, const RenderPlan& plan,
                                             const RenderContext& context) {
  ZUVI_TRY(pictures, plan_pictures(plan, context));
  return encode_pictures(ffmpeg, plan, std::move(*pictures), context);
}

CommandResult<PictureRender> encode_pictures(const std::filesystem::path& ffmpeg, const RenderPlan& plan,
                                             PicturePlan pictures, const RenderContext& context) {
  const PictureTiming& timing = pictures.timing;
  SegmentList& list = pictures.list;
  const double fps = plan.fps;
  std::vector<std::filesystem::path> window_files;
  std::uint64_t frames_done = 0;
  const std::vector<PictureWindow> windows = plan_windows(list.segments, plan.fps);
  for (std::size_t n = 0; n < windows.size(); ++n) {
    const WindowEncoding encoding = encode_window(list.segments, windows[n], n, plan);
    // The offset is the length of the windows already encoded. With 900 frames done at 30 fps, a
    // total of 120 and a band of 0.8, a time of 15 s in this run reports (15 + 30) / 120 × 0.8 =
    // 0.3.
    const EncodedTimeFn progress =
        scaled_progress(context.progress, timing.total, timing.band, static_cast<double>(frames_done) / fps);
    ZUVI_CHECK(run_ffmpeg_with_progress(ffmpeg, encoding.arguments, label_encode_pictures, context, progress));
    frames_done += encoding.frames;
    // Counted from whole frames, so the bar lands on the window's end whatever the run last
    // reported.
    context.progress(clamp_fraction(static_cast<double>(frames_done) / fps / timing.total) * timing.band);
    window_files.push_back(encoding.output);
  }

  PictureRender render;
  // A single window already holds the whole track, so neither list nor join is needed.
  if (window_files.size() == 1) {
    render.video = window_files.front();
  } else {
    const std::string list_name = "segments.txt";
    ZUVI_CHECK(write_concat_list(plan.work_folder / list_name, window_files));
    render.video = plan.work_folder / "timeline-video.mp4";
    // The list names its files relative to itself, and FFmpeg resolves them
    // as URLs against the list's path, where a '?' or '#' in a folder name
    // would cut it short: the join runs in the work folder and names the list
    // by its bare name.
    const std::vector<std::string> arguments = {"-y", "-hide_banner", "-loglevel", "error", "-f", "concat", "-safe",
                                                "0", "-i", list_name, "-c", "copy", render.video.native()};
    // The join reports no progress of its own: the bar rests at the last window's end until the
    // band is sent below.
    ZUVI_CHECK(run_ffmpeg_with_progress(ffmpeg, arguments, label_concat_segments, context, [](double) {},
                                        plan.work_folder));
  }
  context.progress(timing.band);

  render.segments = std::move(list.segments);
  render.skipped_visual_clips = list.skipped;
  render.duration = timing.duration;
  render.total = timing.total;
  render.band = timing.band;
  return render;
}

}  // namespace zuvi::timeline
