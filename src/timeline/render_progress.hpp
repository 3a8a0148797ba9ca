#pragma once

// The step labels that name each FFmpeg run in its failure texts, and the
// adaptors that map one run's encoded time onto the render's overall
// progress fraction.

#include <mutex>
#include <optional>
#include <string_view>

#include "timeline/render_plan.hpp"

namespace zuvi::timeline {

inline constexpr std::string_view label_encode_pictures = "encode the timeline's pictures";
inline constexpr std::string_view label_concat_segments = "concat timeline segments";
inline constexpr std::string_view label_mix_audio = "mix timeline audio";
inline constexpr std::string_view label_mux_audio = "mux timeline audio";
inline constexpr std::string_view label_prepare_poster = "prepare timeline poster";
inline constexpr std::string_view label_prepare_thumbnail_strip = "prepare timeline thumbnail strip";

// The highest fraction any step reports: only the finished render sends 1.
inline constexpr double progress_ceiling = 0.97;

// x limited to 0..1; NaN counts as 0.
double clamp_fraction(double x);

// t ↦ sink(clamp((t + offset) / total) × scale): a picture window that
// starts `offset` seconds into the render, within the picture band `scale`.
// `sink` must outlive the answer.
EncodedTimeFn scaled_progress(const ProgressSink& sink, double total, double scale, double offset);

// t ↦ sink(base + clamp(t / total) × (ceiling − base)): the final audio mix,
// above the picture band `base`. `sink` must outlive the answer.
EncodedTimeFn banded_progress(const ProgressSink& sink, double base, double total);

// Holds back the fractions of a step that runs beside the picture encode (the
// audio mix), so that the bar never jumps past the picture band and back:
// until `open`, only the latest held value is kept; `open` sends it, and
// later values pass straight through. Whoever calls `sink` before `open` must
// stop reporting by then; after it, only this gate reports until the caller
// joins the step's thread.
class HeldProgress {
 public:
  explicit HeldProgress(const ProgressSink& sink) : sink_(sink) {}
  HeldProgress(const HeldProgress&) = delete;
  HeldProgress& operator=(const HeldProgress&) = delete;

  void report(double fraction);
  void open();
  // Reports through this gate; valid while the gate lives.
  [[nodiscard]] ProgressSink sink();

 private:
  const ProgressSink& sink_;
  std::mutex mutex_;
  bool open_ = false;
  std::optional<double> held_;
};

}  // namespace zuvi::timeline
