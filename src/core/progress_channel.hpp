#pragma once

// The page's per-call channel ("__CHANNEL__:<id>") as a command body sends
// on it, and the sink that delivers its messages. Each send is one compact
// JSON payload, delivered in order.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/download_progress.hpp"

namespace zuvi::core {

// Delivers one message to a page channel, in order per channel, from any
// thread. A message for a page that has gone is dropped.
class ChannelSink {
 public:
  virtual ~ChannelSink() = default;
  virtual void send(std::uint64_t channel_id, std::string json_message) = 0;
  // A progress value: only the latest one matters, so a sink that holds
  // messages back may let a later progress value of the same channel take
  // the place of one still waiting. The order of the channel's messages
  // stays as sent.
  virtual void send_progress(std::uint64_t channel_id, std::string json_message) {
    send(channel_id, std::move(json_message));
  }
};

class ProgressChannel {
 public:
  ProgressChannel(ChannelSink& sink, std::uint64_t id) : sink_(&sink), id_(id) {}

  [[nodiscard]] std::uint64_t id() const { return id_; }

  // Every message reaches the page (events, records).
  void send_json(std::string json) const { sink_->send(id_, std::move(json)); }
  // Progress payloads, of which a later one replaces an earlier that still waits.
  void send_progress_json(std::string json) const { sink_->send_progress(id_, std::move(json)); }
  // A fraction 0..1 as a bare JSON number.
  void send_fraction(double fraction) const;
  void send(const DownloadProgress& progress) const;

 private:
  ChannelSink* sink_;
  std::uint64_t id_;
};

// Download progress onto a call's channel.
ProgressFn progress_to(const ProgressChannel& channel);

// The least time between two progress messages of one call: the page shows
// no more than this, and a job that reports at every step of its work (an
// encoder's progress lines) must not flood the page's main loop.
inline constexpr std::chrono::milliseconds progress_interval{100};

// Fractions onto a call's channel, at most one per `interval`. A fraction
// reported sooner waits, replaced by any later one, and goes out with the
// first report after the interval has passed, or at `flush`: the last value
// reported always reaches the page. Reports may come from several threads.
class ThrottledFractions {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ThrottledFractions(ProgressChannel channel, std::chrono::milliseconds interval = progress_interval,
                              std::function<Clock::time_point()> now = &Clock::now);
  // Sends what still waits.
  ~ThrottledFractions();
  ThrottledFractions(const ThrottledFractions&) = delete;
  ThrottledFractions& operator=(const ThrottledFractions&) = delete;

  void report(double fraction);
  // Sends the fraction that waits, if one does.
  void flush();

 private:
  ProgressChannel channel_;
  std::chrono::milliseconds interval_;
  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::optional<Clock::time_point> last_sent_;
  std::optional<double> waiting_;
};

}  // namespace zuvi::core
