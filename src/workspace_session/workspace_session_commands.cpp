#include "workspace_session/workspace_session_commands.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>

#include "file_helpers/atomic_write.hpp"
#include "core/os_error.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"

namespace zuvi::workspace_session {

namespace {

constexpr std::string_view read_failure_prefix = "Failed to read workspace session: ";

// The JSON reader's message, reworded to end with where the error is:
// "syntax error while parsing value - invalid literal; last read: 'x' at line 1 column 2".
std::string json_error_text(const nlohmann::json::exception& error) {
  std::string text = error.what();
  if (text.starts_with("[json.exception.")) {
    const auto end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
  }
  constexpr std::string_view located = "parse error at line ";
  if (text.starts_with(located)) {
    const auto comma = text.find(", column ", located.size());
    const auto colon = comma == std::string::npos ? std::string::npos : text.find(": ", comma);
    if (colon != std::string::npos) {
      const std::string line = text.substr(located.size(), comma - located.size());
      const std::string column = text.substr(comma + 9, colon - comma - 9);
      return text.substr(colon + 2) + " at line " + line + " column " + column;
    }
  }
  return text;
}

// Reads the whole text as JSON events without building a document, watching
// only the top level's `kind` and `schemaVersion`: a large workspace is
// checked several times faster, and nothing of it is held in memory twice.
// A member named twice counts with its last value, as in a parsed document.
class SessionHeaderReader {
 public:
  using Json = nlohmann::json;
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  [[nodiscard]] bool is_session() const { return top_is_object_ && kind_ == Member::matches && version_ == Member::matches; }
  [[nodiscard]] const std::optional<std::string>& error() const { return error_; }

  bool null() { return other_value(); }
  bool boolean(bool) { return other_value(); }
  bool number_integer(number_integer_t) { return other_value(); }
  bool number_unsigned(number_unsigned_t) { return other_value(); }
  bool number_float(number_float_t, const string_t&) { return other_value(); }
  bool binary(binary_t&) { return other_value(); }
  bool string(string_t& value) {
    if (depth_ == 1 && watched_ != nullptr) {
      *watched_ = value == (watched_ == &kind_ ? session_kind : session_schema_version) ? Member::matches
                                                                                       : Member::differs;
    }
    watched_ = nullptr;
    return true;
  }
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& name) {
    if (depth_ == 1) watched_ = name == "kind" ? &kind_ : name == "schemaVersion" ? &version_ : nullptr;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& error) {
    error_ = json_error_text(error);
    return false;
  }

 private:
  enum class Member { absent, matches, differs };

  bool other_value() {
    if (depth_ == 1 && watched_ != nullptr) *watched_ = Member::differs;
    watched_ = nullptr;
    return true;
  }
  bool open(bool object) {
    if (depth_ == 0) top_is_object_ = object;
    other_value();
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  bool top_is_object_ = false;
  Member kind_ = Member::absent;
  Member version_ = Member::absent;
  Member* watched_ = nullptr;  // the top-level member whose value comes next
  std::optional<std::string> error_;
};

CommandResult<void> write_session(std::string_view content, const std::filesystem::path& app_config_dir) {
  SessionHeaderReader reader;
  const bool parsed = nlohmann::json::sax_parse(content, &reader, nlohmann::json::input_format_t::json, true);
  if (!parsed) {
    return std::unexpected("Invalid workspace session: " +
                           core::display_text(reader.error().value_or("syntax error")));
  }
  if (!reader.is_session()) return std::unexpected(CommandError("Unsupported workspace session format"));

  std::error_code created;
  std::filesystem::create_directories(app_config_dir, created);
  if (created) return std::unexpected(core::os_error_text(created.value()));

  if (auto written = file_helpers::write_file_atomically(session_file_path(app_config_dir), content); !written) {
    return std::unexpected(core::os_error_text(written.error()));
  }
  return {};
}

CommandResult<std::optional<std::string>> read_session(const std::filesystem::path& app_config_dir) {
  // Never blocks: a FIFO at the path cannot stall the worker.
  auto text = platform::read_regular_file(session_file_path(app_config_dir));
  if (!text) {
    const platform::OpenFailure failure = text.error();
    if (!failure.not_regular && failure.error == ENOENT) return std::optional<std::string>();
    return std::unexpected(std::string(read_failure_prefix) +
                           (failure.not_regular ? std::string("not a regular file") : core::os_error_text(failure.error)));
  }
  if (const auto bad = core::first_invalid_utf8(*text)) {
    return std::unexpected(std::string(read_failure_prefix) + "invalid UTF-8 at byte " + std::to_string(*bad));
  }
  return std::optional<std::string>(std::move(*text));
}

}  // namespace

std::filesystem::path session_file_path(const std::filesystem::path& app_config_dir) {
  return app_config_dir / session_file_name;
}

CommandResult<void> write_workspace_session(std::string_view content, const std::filesystem::path& app_config_dir) {
  try {
    return write_session(content, app_config_dir);
  } catch (const std::exception& error) {
    return std::unexpected(CommandError(error.what()));
  }
}

CommandResult<std::optional<std::string>> read_workspace_session(const std::filesystem::path& app_config_dir) {
  try {
    return read_session(app_config_dir);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(read_failure_prefix) + error.what());
  }
}

}  // namespace zuvi::workspace_session
