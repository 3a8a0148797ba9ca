/*
 * Turns fractions and download records into JSON and sends them on the channel's progress path,
 * where a newer value may replace a waiting one. The throttle in front of it either sends a report
 * at once or parks it, and both ways out of the park run under one mutex.
 */
#include "core/progress_channel.hpp"

#include <utility>

#include "core/json_writer.hpp"

namespace zuvi::core {

void ProgressChannel::send_fraction(double fraction) const {
  JsonWriter out;
  out.number(fraction);
  send_progress_json(out.take());
}

void ProgressChannel::send(const DownloadProgress& progress) const {
  JsonWriter out;
  write_json(out, progress);
  send_progress_json(out.take());
}

ProgressFn progress_to(const ProgressChannel& channel) {
  // The channel is captured by value, but it holds only a pointer to its sink, so the sink must
  // outlive the returned function.
  return [channel](const DownloadProgress& progress) { channel.send(progress); };
}

ThrottledFractions::ThrottledFractions(ProgressChannel channel, std::chrono::milliseconds interval,
                                       std::function<Clock::time_point()> now)
    : channel_(channel), interval_(interval), now_(std::move(now)) {}

ThrottledFractions::~ThrottledFractions() {
  try {
    flush();
  } catch (...) {
    // A message that cannot be made is a message the page does without.
  }
}

void ThrottledFractions::report(double fraction) {
  const std::lock_guard lock(mutex_);
  const Clock::time_point now = now_();
  // With a 100 ms interval, reports at 0, 40 and 70 ms send the first and keep only the third; one
  // at 100 ms goes out and discards the kept value.
  if (last_sent_ && now - *last_sent_ < interval_) {
    waiting_ = fraction;
    return;
  }
  waiting_.reset();
  last_sent_ = now;
  channel_.send_fraction(fraction);
}

void ThrottledFractions::flush() {
  const std::lock_guard lock(mutex_);
  if (!waiting_) return;
  last_sent_ = now_();
  // The slot is emptied before the send, so a second flush, such as the destructor's, finds
  // nothing to repeat.
  channel_.send_fraction(*std::exchange(waiting_, std::nullopt));
}

}  // namespace zuvi::core
