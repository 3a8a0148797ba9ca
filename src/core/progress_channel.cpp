#include "core/progress_channel.hpp"

#include "core/json_writer.hpp"

namespace zuvi::core {

void ProgressChannel::send_fraction(double fraction) const {
  JsonWriter out;
  out.number(fraction);
  send_json(out.take());
}

void ProgressChannel::send(const DownloadProgress& progress) const {
  JsonWriter out;
  write_json(out, progress);
  send_json(out.take());
}

ProgressFn progress_to(const ProgressChannel& channel) {
  return [channel](const DownloadProgress& progress) { channel.send(progress); };
}

}  // namespace zuvi::core
