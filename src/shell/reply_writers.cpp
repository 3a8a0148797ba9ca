/*
 * Turns reply structs into JSON objects with camelCase keys. Each write_json appends one complete
 * value to the caller's writer, so one writer can nest another right after a key. The reply
 * functions at the end wrap a finished text as a CommandReply.
 */
#include "shell/reply_writers.hpp"

namespace zuvi::shell {

void write_json(core::JsonWriter& out, const WorkflowPackageFile& value) {
  out.begin_object().member("path", value.path).member("name", value.name).member("content", value.content).end_object();
}

void write_json(core::JsonWriter& out, const MediaProbeResult& value) {
  // The key is written either way: 12.5 gives {"durationSeconds":12.5}, an absent duration
  // {"durationSeconds":null}.
  out.begin_object().key("durationSeconds");
  if (value.duration_seconds) {
    out.number(*value.duration_seconds);  // not finite: null
  } else {
    out.null();
  }
  out.end_object();
}

void write_json(core::JsonWriter& out, const RenderTimelineResult& value) {
  out.begin_object().key("output");
  // Supplies the value for the key just opened, so nothing may be written between the two.
  write_json(out, value.output);
  out.member("segmentCount", value.segment_count)
      .member("width", value.width)
      .member("height", value.height)
      .member("fps", value.fps)
      .member("skippedVisualClips", value.skipped_visual_clips)
      .member("skippedAudioClips", value.skipped_audio_clips)
      .end_object();
}

void write_json(core::JsonWriter& out, const TimelineMediaCacheResult& value) {
  out.begin_object().member("cacheKey", value.cache_key).member("path", value.path);
  out.member("posterPath", value.poster_path);
  out.member("thumbnailStripPath", value.thumbnail_strip_path);
  out.member("waveformPeakPath", value.waveform_peak_path);
  out.member("waveformPath", value.waveform_path);
  out.member("warning", value.warning);
  out.end_object();
}

void write_json(core::JsonWriter& out, const DownloadedMedia& value) {
  out.begin_object().key("file");
  write_json(out, value.file);
  // Of the three keys, only mimeType is left out when it has no value.
  out.member_if_present("mimeType", value.mime_type).member("sha256", value.sha256).end_object();
}

void write_json(core::JsonWriter& out, const DownloadProgress& value) {
  out.begin_object().member("receivedBytes", value.received_bytes).key("totalBytes");
  // An unknown total is null rather than 0: 512 bytes received without one give
  // {"receivedBytes":512,"totalBytes":null}.
  if (value.total_bytes) {
    out.unsigned_integer(*value.total_bytes);
  } else {
    out.null();
  }
  out.end_object();
}

CommandReply reply_string(std::string_view text) {
  core::JsonWriter out;
  out.string(text);
  return CommandReply::json(out.take());
}

CommandReply reply_optional_string(const std::optional<std::string>& text) {
  // Absent and empty text stay distinct: nullopt takes reply_none, while an empty string is sent
  // as "".
  if (!text) return reply_none();
  return reply_string(*text);
}

}  // namespace zuvi::shell
