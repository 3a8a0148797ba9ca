/*
 * Handles paths as text. Joining runs through one helper that strings the parts together and then
 * normalises the whole, while the functions that take a path apart only drop trailing slashes, so
 * to them ".." is a name like any other. The two functions that start from the environment are the
 * ones that can fail, and both send their result through the same UTF-8 check.
 */
#include "host/path_builtins.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "core/utf8.hpp"
#include "platform/known_folders.hpp"

namespace zuvi::host::path_builtins {

namespace {

CommandResult<std::string> path_reply(std::string path) {
  if (!core::is_valid_utf8(path)) return std::unexpected("Path is not valid UTF-8: \"" + core::display_text(path) + "\"");
  return path;
}

// Leaves out empty pieces, so "/a//b/" gives "a" and "b". The views point into the text behind
// `path`, which must outlive them.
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
      // A ".." takes away the name before it. With no name left to take, a relative path keeps it
      // and an absolute one drops it: "a/../../b" becomes "../b", but "/../b" becomes "/b".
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
    // While `out` is empty the path is taken as it stands, because a slash put before it would
    // make a relative path absolute.
    if (path.front() == '/' || out.empty()) {
      out = path;
    } else {
      out += "/" + path;
    }
  }
  return normalized(out);
}

// Stops at one character, so that "/" and "//" both end as the root and not as an empty text.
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

CommandResult<std::string> resolve_directory(const std::string& directory, const std::optional<std::string>& path) {
  const auto which = folder_named(directory);
  if (!which) return std::unexpected("Unknown directory: " + directory);
  ZUVI_TRY(folder, platform::known_folder(*which));
  std::string joined_path = folder->string();
  // This follows the rules of join: an absolute `path` replaces the folder altogether, and ".."
  // can lead out of it.
  if (path && !path->empty()) joined_path = joined(std::move(joined_path), {*path});
  return path_reply(std::move(joined_path));
}

std::string basename(const std::string& path, const std::optional<std::string>& ext) {
  std::string name = last_component(path);
  // The suffix is matched as given, dot included: for "a.txt", ".txt" leaves "a" and "txt" leaves
  // "a.". The size check keeps a name that equals the suffix from becoming empty.
  if (ext && !ext->empty() && name != "/" && name.size() > ext->size() && name.ends_with(*ext)) {
    name.resize(name.size() - ext->size());
  }
  return name;
}

std::string dirname(const std::string& path) {
  std::string_view text = trimmed_trailing_slashes(path);
  if (text.empty()) return ".";
  if (text == "/") return "/";
  const std::size_t slash = text.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // A slash at index 0 is the root and is kept, so "/a" gives "/". The second trim is for repeated
  // slashes: "/a//b" is first cut to "/a/" and then to "/a".
  text = trimmed_trailing_slashes(text.substr(0, slash == 0 ? 1 : slash));
  return std::string(text.empty() ? "/" : text);
}

std::string extname(const std::string& path) {
  const std::string name = last_component(path);
  const std::size_t dot = name.rfind('.');
  // The last dot decides, so "a.tar.gz" gives "gz", while "a." passes this test and gives an empty
  // text below.
  if (name == "/" || dot == std::string::npos || dot == 0) return "";
  return name.substr(dot + 1);
}

bool is_absolute(const std::string& path) { return path.starts_with('/'); }

std::string join(const std::vector<std::string>& paths) { return joined("", paths); }

std::string normalize(const std::string& path) { return normalized(path); }

CommandResult<std::string> resolve(const std::vector<std::string>& paths) {
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  if (error) return std::unexpected("Failed to read the current folder: " + core::os_error_text(error.value()));
  // With no paths, or only empty ones, the answer is the current folder itself.
  return path_reply(joined(here.native(), paths));
}

}  // namespace zuvi::host::path_builtins
