#pragma once

// One writer per reply type, appending the value's compact object in its
// fixed key order, and the three reply forms (one value, list, optional).

#include <optional>
#include <string>
#include <vector>

#include "core/json_writer.hpp"
#include "outputs/output_replies.hpp"
#include "shell/invoke.hpp"
#include "shell/reply_types.hpp"

namespace zuvi::shell {

using projects::write_json;

void write_json(core::JsonWriter& out, const WorkflowPackageFile& value);
void write_json(core::JsonWriter& out, const MediaProbeResult& value);
void write_json(core::JsonWriter& out, const RenderTimelineResult& value);
void write_json(core::JsonWriter& out, const TimelineMediaCacheResult& value);
void write_json(core::JsonWriter& out, const DownloadedMedia& value);
void write_json(core::JsonWriter& out, const DownloadProgress& value);

template <class T>
std::string to_json_text(const T& value) {
  core::JsonWriter out;
  write_json(out, value);
  return out.take();
}

template <class T>
std::string to_json_text(const std::vector<T>& values) {
  core::JsonWriter out;
  out.begin_array();
  for (const T& value : values) write_json(out, value);
  out.end_array();
  return out.take();
}

template <class T>
std::string to_json_text(const std::optional<T>& value) {
  if (!value) return "null";
  return to_json_text(*value);
}

// Reply bodies.
inline CommandReply reply_none() { return CommandReply::json("null"); }
CommandReply reply_string(std::string_view text);
CommandReply reply_optional_string(const std::optional<std::string>& text);

template <class T>
CommandReply reply_value(const T& value) {
  return CommandReply::json(to_json_text(value));
}

// Adapters for command bodies that return CommandResult<...>.
inline CommandOutcome to_outcome(const CommandResult<void>& result) {
  if (!result) return std::unexpected(result.error());
  return reply_none();
}

// A file's bytes go to the page raw, framed with their record.
inline CommandOutcome to_outcome(CommandResult<outputs::OutputFileBytes> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return CommandReply::bytes(outputs::framed_file_bytes(std::move(*result)));
}

template <class T>
CommandOutcome to_outcome(const CommandResult<T>& result) {
  if (!result) return std::unexpected(result.error());
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return reply_string(*result);
  } else {
    return reply_value(*result);
  }
}

}  // namespace zuvi::shell
