/*
 * Maps a run's encoded time onto the overall bar, and gates a step running in parallel, with one
 * mutex ordering its reports against the opening.
 */
#include "timeline/render_progress.hpp"

#include <algorithm>

namespace zuvi::timeline {

double clamp_fraction(double x) {
  // Written negated so that NaN, which fails the comparison, gives 0 too.
  if (!(x > 0)) return 0;
  return std::min(x, 1.0);
}

EncodedTimeFn scaled_progress(const ProgressSink& sink, double total, double scale, double offset) {
  return [&sink, total, scale, offset](double t) { sink(clamp_fraction((t + offset) / total) * scale); };
}

EncodedTimeFn banded_progress(const ProgressSink& sink, double base, double total) {
  return [&sink, base, total](double t) { sink(base + clamp_fraction(t / total) * (progress_ceiling - base)); };
}

void HeldProgress::report(double fraction) {
  const std::lock_guard lock(mutex_);
  if (open_) {
    sink_(fraction);
  } else {
    held_ = fraction;
  }
}

void HeldProgress::open() {
  // Kept locked through the send, so a concurrent report cannot overtake the held value.
  const std::lock_guard lock(mutex_);
  open_ = true;
  if (held_) sink_(*held_);
  held_.reset();
}

ProgressSink HeldProgress::sink() {
  return [this](double fraction) { report(fraction); };
}

}  // namespace zuvi::timeline
