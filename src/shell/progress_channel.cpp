/*
 * Turns a progress value into JSON text and passes it to send_json, which sends it under the
 * channel's id.
 */
#include "shell/progress_channel.hpp"

#include "core/json_writer.hpp"
#include "shell/reply_writers.hpp"

namespace zuvi::shell {

void ProgressChannel::send_fraction(double fraction) const {
  core::JsonWriter out;
  out.number(fraction);
  send_json(out.take());
}

void ProgressChannel::send(const DownloadProgress& progress) const { send_json(to_json_text(progress)); }

}  // namespace zuvi::shell
