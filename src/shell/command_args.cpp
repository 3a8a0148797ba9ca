/*
 * Turns what a call carries into typed argument values, or into the text that refuses them. Keyed
 * reads go through `ArgumentSource::find`, which parses the body at the first lookup and keeps the
 * result, or the error, for the later ones. Channel reads add a check of the id to such a text,
 * and the import kinds skip the keys: they take two texts from a header and then the raw body
 * itself.
 */
#include "shell/command_args.hpp"

#include <limits>

#include "core/channel_id.hpp"
#include "core/propagate.hpp"
#include "core/text.hpp"

namespace zuvi::shell {

CommandError invalid_args(std::string_view key, std::string_view command, std::string_view inner) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(inner);
  return text;
}

// A value answer points into `body_`, so it is good for as long as this source lives and its body
// is left alone.
ArgumentSource::Lookup ArgumentSource::find(std::string_view key) {
  if (invocation_.raw_body) return {Lookup::Kind::raw_body, nullptr, {}};
  if (!parsed_) {
    // Set before the parse, so a body that cannot be read is tried once and its kept error answers
    // the later lookups too.
    parsed_ = true;
    // An empty body carries no arguments.
    if (!invocation_.body.empty()) {
      auto parsed = core::json_read::parse_compact(invocation_.body, &repeated_);
      if (parsed) {
        // Moving hands over the heap-held members instead of copying them, so the object addresses
        // noted in `repeated_` still match those in `body_`.
        body_ = std::move(*parsed);
      } else {
        parse_error_ = std::move(parsed.error());
      }
    }
  }
  if (!parse_error_.empty()) return {Lookup::Kind::unreadable_body, nullptr, parse_error_};
  // Only an object has members; any other body lacks every key.
  if (!body_.is_object()) return {Lookup::Kind::missing, nullptr, {}};
  const auto& members = body_.get_ref<const core::json_read::Json::object_t&>();
  const auto it = members.find(key);
  if (it == members.end()) return {Lookup::Kind::missing, nullptr, {}};
  return {Lookup::Kind::value, &it->second, {}};
}

// Objects are told apart by the address of their member map, not by content: pass the object found
// in the body, since a copy matches nothing. Of several repeated keys the one noted first is
// answered.
std::optional<std::string_view> ArgumentSource::repeated_member(const core::json_read::Json& object) const {
  if (!object.is_object()) return std::nullopt;
  const auto* members = &object.get_ref<const core::json_read::Json::object_t&>();
  for (const auto& repeated : repeated_) {
    if (repeated.object == members) return repeated.key;
  }
  return std::nullopt;
}

namespace args {

namespace {

CommandError invalid_channel(std::string_view value) {
  std::string text = "invalid channel value `";
  text.append(value).append("`, expected a string in the `").append(core::channel_prefix).append("ID` format");
  return text;
}

// The page's channel text "__CHANNEL__:<id>" with an id that fits 32 bits.
std::optional<std::uint32_t> parse_channel_id(std::string_view text) {
  const auto id = core::parse_channel_id(text);
  // Compared before the cast: 4294967296 would otherwise be cut to 0 and reach another channel.
  if (!id || *id > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*id);
}

}  // namespace

Read<std::vector<std::string>> read_text_list(const Json& value) {
  return core::json_read::read_list<std::string>(value, core::json_read::read_text);
}

Read<std::vector<std::string>> read_json_text_list(const Json& value) {
  return core::json_read::read_list<std::string>(value, core::json_read::read_json_text);
}

// A key that cannot be read as text is refused in the words of `invalid_args`; a text that is no
// channel gets the channel text alone.
CommandResult<ProgressChannel> read_channel(CommandContext& ctx, std::string_view key) {
  ZUVI_TRY(text, read_required<std::string>(ctx, key, core::json_read::read_text));
  const auto id = parse_channel_id(*text);
  if (!id) return std::unexpected(invalid_channel(*text));
  return ProgressChannel(ctx.services.channels, *id);
}

CommandResult<std::optional<ProgressChannel>> read_optional_channel(CommandContext& ctx, std::string_view key) {
  ZUVI_TRY(text, read_optional<std::string>(ctx, key, core::json_read::read_text));
  // The first star opens the result, the second the optional. A channel left out is fine, but one
  // given in a wrong form is still refused.
  if (!*text) return std::optional<ProgressChannel>{};
  const auto id = parse_channel_id(**text);
  if (!id) return std::unexpected(invalid_channel(**text));
  return std::optional<ProgressChannel>(ProgressChannel(ctx.services.channels, *id));
}

namespace {

// The two texts of a raw body's destination header: its value, visible ASCII
// only, is the JSON text of an array of exactly two strings.
CommandResult<std::pair<std::string, std::string>> read_destination_header(
    const Invocation& invocation, std::string_view header_name,
    std::string_view missing = "Missing import destination") {
  const std::string* header = nullptr;
  for (const auto& [name, value] : invocation.headers) {
    if (name == header_name) {
      header = &value;
      break;
    }
  }
  if (header == nullptr) return std::unexpected(std::string(missing));
  if (!core::is_visible_ascii(*header)) return std::unexpected("failed to convert header to a str");
  ZUVI_TRY(parsed, core::json_read::parse_compact(*header));
  const Json& destination = *parsed;
  constexpr std::string_view kPair = "a tuple of size 2";
  if (!core::json_read::is_sequence(destination)) {
    return std::unexpected(core::json_read::invalid_type(destination, kPair));
  }
  std::pair<std::string, std::string> out;
  for (std::size_t i = 0; i < 2; ++i) {
    // The length is tested before each element: a list of one text passes round 0 and is refused
    // in round 1 with length 1. With three elements, an unreadable one among the first two is
    // refused before the length is.
    if (i >= core::json_read::sequence_size(destination)) {
      return std::unexpected(core::json_read::invalid_length(i, kPair));
    }
    Json scratch;
    ZUVI_TRY(text, core::json_read::read_text(core::json_read::sequence_element(destination, i, scratch)));
    (i == 0 ? out.first : out.second) = std::move(*text);
  }
  if (core::json_read::sequence_size(destination) > 2) {
    return std::unexpected(core::json_read::invalid_length(core::json_read::sequence_size(destination), kPair));
  }
  return out;
}

// A raw body with its destination header: {destination folder, name, body}.
template <class Import>
CommandResult<Import> read_raw_import(Invocation& invocation, std::string_view header_name,
                                      std::string_view missing = "Missing import destination") {
  ZUVI_TRY(destination, read_destination_header(invocation, header_name, missing));
  // The body is taken after both checks, so a call refused by them leaves it in the invocation.
  if (!invocation.raw_body) return std::unexpected("Expected binary media");
  return Import{std::move(destination->first), std::move(destination->second), take_raw_body(invocation)};
}

}  // namespace

CommandResult<workflow_package::WorkflowBytesImport> WorkflowImportBody::read(CommandContext& ctx) {
  return read_raw_import<workflow_package::WorkflowBytesImport>(ctx.invocation, "x-workflow-import");
}

CommandResult<workflow_package::WorkflowBytesImport> WorkflowOutputBody::read(CommandContext& ctx) {
  return read_raw_import<workflow_package::WorkflowBytesImport>(ctx.invocation, workflow_output_header,
                                                               "Missing output destination");
}

CommandResult<projects::ProjectBytesImport> ProjectFileBody::read(CommandContext& ctx) {
  return read_raw_import<projects::ProjectBytesImport>(ctx.invocation, project_import_header);
}

}  // namespace args

}  // namespace zuvi::shell
