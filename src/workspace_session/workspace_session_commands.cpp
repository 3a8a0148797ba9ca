#include "workspace_session/workspace_session_commands.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <nlohmann/json.hpp>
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

bool is_string_member(const nlohmann::json& document, std::string_view key, std::string_view expected) {
  const auto member = document.find(key);
  return member != document.end() && member->is_string() && member->get_ref<const std::string&>() == expected;
}

CommandResult<void> write_session(std::string_view content, const std::filesystem::path& app_config_dir) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(content);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected("Invalid workspace session: " + core::display_text(json_error_text(error)));
  }
  if (!document.is_object() || !is_string_member(document, "kind", session_kind) ||
      !is_string_member(document, "schemaVersion", session_schema_version)) {
    return std::unexpected(CommandError("Unsupported workspace session format"));
  }
  document = nullptr;  // only the two members were needed; free the tree before writing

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
