#pragma once

// The page's per-call channel ("__CHANNEL__:<id>") as a command body sends
// on it, and the sink that delivers its messages. Each send is one compact
// JSON payload, delivered in order.

#include <cstdint>
#include <string>

#include "core/download_progress.hpp"

namespace zuvi::core {

// Delivers one message to a page channel, in order per channel, from any
// thread. A message for a page that has gone is dropped.
class ChannelSink {
 public:
  virtual ~ChannelSink() = default;
  virtual void send(std::uint64_t channel_id, std::string json_message) = 0;
};

class ProgressChannel {
 public:
  ProgressChannel(ChannelSink& sink, std::uint64_t id) : sink_(&sink), id_(id) {}

  [[nodiscard]] std::uint64_t id() const { return id_; }

  void send_json(std::string json) const { sink_->send(id_, std::move(json)); }
  // A fraction 0..1 as a bare JSON number.
  void send_fraction(double fraction) const;
  void send(const DownloadProgress& progress) const;

 private:
  ChannelSink* sink_;
  std::uint64_t id_;
};

// Download progress onto a call's channel.
ProgressFn progress_to(const ProgressChannel& channel);

}  // namespace zuvi::core
