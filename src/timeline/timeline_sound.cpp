/*
 * Turns a plan's audio clips into one sound track. Clips audible within the duration are gathered
 * with their files numbered, the distinct files are probed in parallel for a channel count, and
 * clips whose file has one become segments that are sorted, merged and mixed run by run. The last
 * run's output is the track. The caller's cancel test is asked between probes and travels with the
 * context into each mix.
 */
#include "timeline/timeline_sound.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <utility>

#include "core/propagate.hpp"
#include "ffmpeg/media_probe.hpp"
#include "timeline/ffmpeg_run.hpp"
#include "timeline/render_progress.hpp"

namespace zuvi::timeline {

CommandResult<void> mix_timeline_audio(const std::filesystem::path& ffmpeg, const std::vector<AudioSegment>& inputs,
                                       double duration, const std::filesystem::path& output,
                                       const std::vector<std::string>& codec, bool limiter,
                                       const RenderContext& context, const EncodedTimeFn& progress) {
  return run_ffmpeg_with_progress(ffmpeg, mix_arguments(inputs, duration, output, codec, limiter), label_mix_audio,
                                  context, progress);
}

std::vector<std::optional<std::uint64_t>> probe_audio_channels(const std::filesystem::path& ffmpeg,
                                                               const std::vector<std::filesystem::path>& files,
                                                               const std::function<bool()>& stop) {
  std::vector<std::optional<std::uint64_t>> channels(files.size());
  std::atomic<std::size_t> next{0};
  // Each worker writes only the slots of the files it took; the joins below
  // publish them.
  const auto work = [&] {
    // Each fetch hands out a different index, so no two workers probe one file; a worker that is
    // not stopped ends on a fetch past the last file, which may leave `next` above the file count.
    for (std::size_t i = next++; i < files.size(); i = next++) {
      // Asked from several threads at once, so `stop` must bear concurrent calls; an empty
      // function never stops.
      if (stop && stop()) return;
      // A file FFmpeg cannot read or without sound is silence, not a failure.
      if (auto probe = ffmpeg::probe_media_info(ffmpeg, files[i])) channels[i] = probe->audio_channels;
    }
  };
  {
    std::vector<std::jthread> workers;
    // The calling thread probes too: 3 files start two threads, 20 files start seven for eight
    // probes at once, and no files start none.
    const std::size_t count = std::min(files.size(), max_parallel_probes);
    for (std::size_t n = 1; n < count; ++n) workers.emplace_back(work);
    if (count > 0) work();
  }
  return channels;
}

ChosenSound choose_timeline_sound(const std::filesystem::path& ffmpeg, const std::vector<RenderPlanClip>& clips,
                                  double duration, const std::function<bool()>& stop) {
  ChosenSound chosen;
  struct Heard {
    AudibleSpan span;
    // Points into `clips`, which must stay unchanged until the kept list is built.
    const RenderPlanClip* clip;
    std::size_t file;
  };
  std::vector<Heard> heard;
  std::vector<std::filesystem::path> files;
  std::map<std::filesystem::path, std::size_t> file_numbers;
  for (const RenderPlanClip& clip : clips) {
    const std::optional<AudibleSpan> span = audible_span(clip, duration);
    if (!span) continue;
    if (!clip.media_path) {
      ++chosen.skipped;
      continue;
    }
    // The number offered is the next free place in `files`, and a known path keeps its first one:
    // clips of a, b and a get 0, 1 and 0, with two files to probe.
    const auto [entry, added] = file_numbers.try_emplace(*clip.media_path, files.size());
    if (added) files.push_back(*clip.media_path);
    heard.push_back(Heard{*span, &clip, entry->second});
  }

  const auto channels = probe_audio_channels(ffmpeg, files, stop);
  for (const Heard& h : heard) {
    if (!channels[h.file]) continue;
    chosen.kept.push_back(KeptAudioClip{h.span, *h.clip->media_path, *channels[h.file], h.clip->volume});
  }
  return chosen;
}

CommandResult<MixedSound> mix_timeline_sound(const std::filesystem::path& ffmpeg, const RenderPlan& plan,
                                             double duration, const RenderContext& context,
                                             const EncodedTimeFn& final_progress) {
  ChosenSound sound = choose_timeline_sound(ffmpeg, plan.audio_clips, duration, context.cancel_requested);
  std::vector<AudioSegment> segments = build_render_segments(sound.kept);
  sort_render_segments(segments);
  const std::vector<MixRun> runs = plan_mix_runs(merge_contiguous_segments(segments), plan.work_folder);

  const EncodedTimeFn quiet = [](double) {};
  for (const MixRun& run : runs) {
    // Each run covers the whole duration, so reports from the earlier ones would send the bar
    // forward and back again.
    ZUVI_CHECK(mix_timeline_audio(ffmpeg, run.inputs, duration, run.output, run.codec, run.final, context,
                                  run.final ? final_progress : quiet));
  }
  MixedSound mixed;
  // Without runs the track stays empty, and the export is then a copy of the pictures alone.
  if (!runs.empty()) mixed.track = runs.back().output;
  mixed.skipped_audio_clips = sound.skipped;
  return mixed;
}

}  // namespace zuvi::timeline
