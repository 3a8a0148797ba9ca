#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.hpp"

// The page's built-in path commands ("plugin:path|..."), as functions of
// their read arguments. Paths are POSIX paths: '/' separates, a leading '/'
// makes a path absolute; nothing but resolve_directory and resolve touches
// the environment, and nothing touches the disk.
namespace zuvi::host::path_builtins {

// The known folder named `directory`, joined with `path` when one is given.
// Names: "home", "config", "data", "localData", "cache", "temp", "document",
// "download", "desktop", "picture", "video", "audio", "public", "template",
// "appConfig", "appData", "appLocalData", "appCache". A folder whose name is
// not UTF-8 cannot travel in a reply and is refused.
CommandResult<std::string> resolve_directory(const std::string& directory, const std::optional<std::string>& path);

// The last component (trailing slashes ignored; "/" for the root), with the
// suffix `ext` removed when it ends the name and is not all of it.
std::string basename(const std::string& path, const std::optional<std::string>& ext);

// Everything before the last component: "." when there is none, "/" for a
// component directly below the root.
std::string dirname(const std::string& path);

// The extension of the last component without its dot; "" when it has none
// (a leading dot starts a hidden name, not an extension).
std::string extname(const std::string& path);

// Whether the path begins with '/'.
bool is_absolute(const std::string& path);

// The paths joined with '/', normalised; an absolute path starts over from
// itself.
std::string join(const std::vector<std::string>& paths);

// Repeated slashes and "." removed, ".." folded into its parent (never above
// the root); "." for an empty result.
std::string normalize(const std::string& path);

// Like join, starting from the current working folder, so the answer is
// always absolute.
CommandResult<std::string> resolve(const std::vector<std::string>& paths);

}  // namespace zuvi::host::path_builtins
