#pragma once

// What a command answers: JSON text or raw bytes, or its error; and the
// reply forms every command body builds its answer with (one value, a list,
// an optional, nothing). Each reply type brings its own `write_json`, found
// beside the type.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/command_error.hpp"
#include "core/json_writer.hpp"

namespace zuvi {

struct CommandReply {
  enum class Kind { json, bytes };
  Kind kind = Kind::json;
  std::string data;  // JSON text or raw bytes

  static CommandReply json(std::string text) { return {Kind::json, std::move(text)}; }
  static CommandReply bytes(std::string raw) { return {Kind::bytes, std::move(raw)}; }
};

using CommandOutcome = std::expected<CommandReply, CommandError>;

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

inline CommandReply reply_none() { return CommandReply::json("null"); }

inline CommandReply reply_string(std::string_view text) {
  core::JsonWriter out;
  out.string(text);
  return CommandReply::json(out.take());
}

inline CommandReply reply_optional_string(const std::optional<std::string>& text) {
  if (!text) return reply_none();
  return reply_string(*text);
}

template <class T>
CommandReply reply_value(const T& value) {
  return CommandReply::json(to_json_text(value));
}

// Adapters for command bodies that return CommandResult<...>.
inline CommandOutcome to_outcome(const CommandResult<void>& result) {
  if (!result) return std::unexpected(result.error());
  return reply_none();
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

}  // namespace zuvi
