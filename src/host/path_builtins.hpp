#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/command_error.hpp"

// The page's built-in path commands ("plugin:path|..."). Each takes the JSON
// argument object of the call and answers a JSON value. Paths are POSIX
// paths: '/' separates, a leading '/' makes a path absolute; nothing but
// resolve_directory touches the environment, and nothing touches the disk.
namespace zuvi::host::path_builtins {

// {directory: name, path?: string} -> the known folder, joined with `path`
// when one is given. Names: "home", "config", "data", "localData", "cache",
// "temp", "document", "download", "desktop", "picture", "video", "audio",
// "public", "template", "appConfig", "appData", "appLocalData", "appCache".
CommandResult<nlohmann::json> resolve_directory(const nlohmann::json& args);

// {path, ext?} -> the last component (trailing slashes ignored; "/" for the
// root), with the suffix `ext` removed when it ends the name and is not all
// of it.
CommandResult<nlohmann::json> basename(const nlohmann::json& args);

// {path} -> everything before the last component: "." when there is none,
// "/" for a component directly below the root.
CommandResult<nlohmann::json> dirname(const nlohmann::json& args);

// {path} -> the extension of the last component without its dot; "" when it
// has none (a leading dot starts a hidden name, not an extension).
CommandResult<nlohmann::json> extname(const nlohmann::json& args);

// {path} -> true when the path begins with '/'.
CommandResult<nlohmann::json> is_absolute(const nlohmann::json& args);

// {paths: [string]} -> the paths joined with '/', normalised; an absolute
// path starts over from itself.
CommandResult<nlohmann::json> join(const nlohmann::json& args);

// {path} -> repeated slashes and "." removed, ".." folded into its parent
// (never above the root); "." for an empty result.
CommandResult<nlohmann::json> normalize(const nlohmann::json& args);

// {paths: [string]} -> like join, starting from the current working folder,
// so the answer is always absolute.
CommandResult<nlohmann::json> resolve(const nlohmann::json& args);

// Runs the path built-in `command` (full name, "plugin:path|join"); nullopt
// when the name is not one of them.
std::optional<CommandResult<nlohmann::json>> invoke(std::string_view command, const nlohmann::json& args);

}  // namespace zuvi::host::path_builtins
