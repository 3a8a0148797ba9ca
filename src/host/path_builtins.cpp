#include "host/path_builtins.hpp"

#include <unistd.h>

#include <array>
#include <climits>
#include <optional>
#include <utility>
#include <exception>
#include <string>
#include <vector>

#include "core/os_error.hpp"
#include "core/utf8.hpp"
#include "platform/known_folders.hpp"

namespace zuvi::host::path_builtins {

namespace {

using nlohmann::json;

std::string command_name(std::string_view name) { return "plugin:path|" + std::string(name); }

std::string wrong_type(std::string_view command, std::string_view key, const json& value, std::string_view expected) {
  return "invalid args `" + std::string(key) + "` for command `" + command_name(command) + "`: invalid type: " +
         value.type_name() + ", expected " + std::string(expected);
}

// A string argument: required ones must be present; optional ones read
// absence and null as none.
CommandResult<std::optional<std::string>> string_arg(const json& args, std::string_view command, const char* key,
                                                     bool required) {
  const auto found = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || found == args.end() || (!required && found->is_null())) {
    if (required) return std::unexpected("command " + command_name(command) + " missing required key " + key);
    return std::optional<std::string>();
  }
  if (!found->is_string()) return std::unexpected(wrong_type(command, key, *found, "a string"));
  return std::optional<std::string>(found->get<std::string>());
}

CommandResult<std::string> required_string(const json& args, std::string_view command, const char* key) {
  auto value = string_arg(args, command, key, true);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::move(**value);
}

CommandResult<std::vector<std::string>> string_list(const json& args, std::string_view command, const char* key) {
  const auto found = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || found == args.end()) {
    return std::unexpected("command " + command_name(command) + " missing required key " + key);
  }
  if (!found->is_array()) return std::unexpected(wrong_type(command, key, *found, "a sequence of strings"));
  std::vector<std::string> out;
  for (const json& item : *found) {
    if (!item.is_string()) return std::unexpected(wrong_type(command, key, item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

CommandResult<json> path_reply(std::string path) {
  // Folder names come from the environment and the file system, which need
  // not be UTF-8; a JSON reply must be.
  if (!core::is_valid_utf8(path)) return std::unexpected("Path is not valid UTF-8: \"" + core::display_text(path) + "\"");
  return json(std::move(path));
}

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

std::string normalized(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> kept;
  for (std::string_view part : components(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('/');
    out += kept[i];
  }
  return out.empty() ? "." : out;
}

std::string joined(std::string start, const std::vector<std::string>& paths) {
  std::string out = std::move(start);
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    if (path.front() == '/' || out.empty()) {
      out = path;
    } else {
      out += "/" + path;
    }
  }
  return normalized(out);
}

std::string_view trimmed_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::string last_component(std::string_view path) {
  if (path.empty()) return "";
  path = trimmed_trailing_slashes(path);
  if (path == "/") return "/";
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<platform::KnownFolder> folder_named(std::string_view name) {
  using platform::KnownFolder;
  static constexpr std::pair<std::string_view, KnownFolder> names[] = {
      {"home", KnownFolder::home},
      {"config", KnownFolder::config},
      {"data", KnownFolder::data},
      {"localData", KnownFolder::data},
      {"cache", KnownFolder::cache},
      {"temp", KnownFolder::temp},
      {"document", KnownFolder::documents},
      {"download", KnownFolder::downloads},
      {"desktop", KnownFolder::desktop},
      {"picture", KnownFolder::pictures},
      {"video", KnownFolder::videos},
      {"audio", KnownFolder::music},
      {"public", KnownFolder::public_share},
      {"template", KnownFolder::templates},
      // The app's roaming folder (settings, session) is its config folder.
      {"appConfig", KnownFolder::app_config},
      {"appData", KnownFolder::app_config},
      {"appLocalData", KnownFolder::app_data},
      {"appCache", KnownFolder::app_cache},
  };
  for (const auto& [known, folder] : names) {
    if (known == name) return folder;
  }
  return std::nullopt;
}

}  // namespace

CommandResult<json> resolve_directory(const json& args) {
  auto name = required_string(args, "resolve_directory", "directory");
  if (!name) return std::unexpected(std::move(name.error()));
  auto relative = string_arg(args, "resolve_directory", "path", false);
  if (!relative) return std::unexpected(std::move(relative.error()));
  const auto which = folder_named(*name);
  if (!which) return std::unexpected("Unknown directory: " + *name);
  auto folder = platform::known_folder(*which);
  if (!folder) return std::unexpected(std::move(folder.error()));
  std::string path = folder->string();
  if (*relative && !(*relative)->empty()) path = joined(std::move(path), {**relative});
  return path_reply(std::move(path));
}

CommandResult<json> basename(const json& args) {
  auto path = required_string(args, "basename", "path");
  if (!path) return std::unexpected(std::move(path.error()));
  auto suffix = string_arg(args, "basename", "ext", false);
  if (!suffix) return std::unexpected(std::move(suffix.error()));
  std::string name = last_component(*path);
  if (*suffix && !(*suffix)->empty() && name != "/" && name.size() > (*suffix)->size() && name.ends_with(**suffix)) {
    name.resize(name.size() - (*suffix)->size());
  }
  return json(std::move(name));
}

CommandResult<json> dirname(const json& args) {
  auto path = required_string(args, "dirname", "path");
  if (!path) return std::unexpected(std::move(path.error()));
  std::string_view text = trimmed_trailing_slashes(*path);
  if (text.empty()) return json(".");
  if (text == "/") return json("/");
  const std::size_t slash = text.rfind('/');
  if (slash == std::string_view::npos) return json(".");
  text = trimmed_trailing_slashes(text.substr(0, slash == 0 ? 1 : slash));
  return json(std::string(text.empty() ? "/" : text));
}

CommandResult<json> extname(const json& args) {
  auto path = required_string(args, "extname", "path");
  if (!path) return std::unexpected(std::move(path.error()));
  const std::string name = last_component(*path);
  const std::size_t dot = name.rfind('.');
  if (name == "/" || dot == std::string::npos || dot == 0) return json("");
  return json(name.substr(dot + 1));
}

CommandResult<json> is_absolute(const json& args) {
  auto path = required_string(args, "is_absolute", "path");
  if (!path) return std::unexpected(std::move(path.error()));
  return json(path->starts_with('/'));
}

CommandResult<json> join(const json& args) {
  auto paths = string_list(args, "join", "paths");
  if (!paths) return std::unexpected(std::move(paths.error()));
  return json(joined("", *paths));
}

CommandResult<json> normalize(const json& args) {
  auto path = required_string(args, "normalize", "path");
  if (!path) return std::unexpected(std::move(path.error()));
  return json(normalized(*path));
}

CommandResult<json> resolve(const json& args) {
  auto paths = string_list(args, "resolve", "paths");
  if (!paths) return std::unexpected(std::move(paths.error()));
  std::array<char, PATH_MAX> cwd{};
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    return std::unexpected("Failed to read the current folder: " + core::last_os_error_text());
  }
  return path_reply(joined(cwd.data(), *paths));
}

std::optional<CommandResult<json>> invoke(std::string_view command, const json& args) {
  using Body = CommandResult<json> (*)(const json&);
  static constexpr std::pair<std::string_view, Body> commands[] = {
      {"plugin:path|resolve_directory", resolve_directory},
      {"plugin:path|basename", basename},
      {"plugin:path|dirname", dirname},
      {"plugin:path|extname", extname},
      {"plugin:path|is_absolute", is_absolute},
      {"plugin:path|join", join},
      {"plugin:path|normalize", normalize},
      {"plugin:path|resolve", resolve},
  };
  for (const auto& [name, body] : commands) {
    if (name != command) continue;
    try {
      return body(args);
    } catch (const std::exception& error) {
      return CommandResult<json>(std::unexpected(std::string(error.what())));
    }
  }
  return std::nullopt;
}

}  // namespace zuvi::host::path_builtins
