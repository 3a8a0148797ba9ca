#pragma once

// The sound half of a render, planned without running anything: which part
// of each audio clip is heard, the mix inputs those parts become, and the
// FFmpeg runs that mix them (in groups when one run cannot take them all).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "timeline/render_plan.hpp"

namespace zuvi::timeline {

// One amix run takes at most this many inputs.
inline constexpr std::size_t max_mix_inputs = 32;
inline constexpr std::uint32_t mix_sample_rate = 48000;

// The part of a clip that lies inside the render.
struct AudibleSpan {
  double in_seconds = 0;
  double duration_seconds = 0;
  double start_seconds = 0;
};

// None when the clip lies outside 0..duration or what is left of it is
// 0.05 s or shorter.
std::optional<AudibleSpan> audible_span(const RenderPlanClip& clip, double duration);

// A clip whose media has an audio stream, with that stream's channel count.
struct KeptAudioClip {
  AudibleSpan span;
  std::filesystem::path path;
  std::uint64_t channels = 2;
  double volume = 1;
};

struct AudioSegment {
  // Absent for a group file, which is read from its beginning.
  std::optional<double> in_seconds;
  double duration_seconds = 0;
  std::filesystem::path path;
  std::uint64_t channels = 2;
  double start_seconds = 0;
  double volume = 1;
};

std::vector<AudioSegment> build_render_segments(const std::vector<KeptAudioClip>& clips);

// Stable, by path (component by component), then by start.
void sort_render_segments(std::vector<AudioSegment>& segments);

// Joins each segment that continues the previous one (same file and volume,
// touching on the timeline and in the source) into it.
std::vector<AudioSegment> merge_contiguous_segments(const std::vector<AudioSegment>& sorted);

// The arguments of one mix run (at most max_mix_inputs inputs), after the
// runner's own leading ones.
std::vector<std::string> mix_arguments(const std::vector<AudioSegment>& inputs, double duration,
                                       const std::filesystem::path& output, const std::vector<std::string>& codec,
                                       bool limiter);

// The filter graph of a mix run.
std::string mix_filter_graph(const std::vector<AudioSegment>& inputs, double duration, bool limiter);

struct MixRun {
  std::vector<AudioSegment> inputs;
  std::filesystem::path output;
  std::vector<std::string> codec;
  // Only the final run limits the peaks and reports progress.
  bool final = false;
};

// "sounds-000.wav", "sounds-001.wav", ... "sounds-1000.wav".
std::string group_file_name(std::size_t group);

// The runs that mix the merged segments into "timeline-audio.m4a" in
// `work_folder`, in order: none for no segments, else a group run per 32
// segments when there are more than 32, then the final run.
std::vector<MixRun> plan_mix_runs(const std::vector<AudioSegment>& merged, const std::filesystem::path& work_folder);

}  // namespace zuvi::timeline
