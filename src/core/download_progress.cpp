/*
 * Writes a progress record as one JSON object, keeping the total's key even when its value is
 * null.
 */
#include "core/download_progress.hpp"

#include "core/json_writer.hpp"

namespace zuvi::core {

void write_json(JsonWriter& out, const DownloadProgress& value) {
  out.begin_object().member("receivedBytes", value.received_bytes).key("totalBytes");
  if (value.total_bytes) {
    out.unsigned_integer(*value.total_bytes);
  } else {
    out.null();
  }
  out.end_object();
}

}  // namespace zuvi::core
