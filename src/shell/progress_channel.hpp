#pragma once

#include <cstdint>
#include <string>

#include "shell/invoke.hpp"
#include "shell/reply_types.hpp"

namespace zuvi::shell {

// The page's per-call channel ("__CHANNEL__:<id>"). Each send is one compact
// JSON payload, delivered in order.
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

}  // namespace zuvi::shell
