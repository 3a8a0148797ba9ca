/*
 * Turns a KnownFolder value into a path by sending it through a few helpers. They try an absolute
 * environment value first and then fall back on a folder below the home folder, or on /tmp for the
 * temporary one. Nothing is cached, so a changed environment shows at the next call. A failed home
 * lookup travels up unchanged as the error text, while the executable's lookups read
 * /proc/self/exe and report a number instead.
 */
#include "platform/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "core/text.hpp"
#include "platform/files.hpp"

namespace zuvi::platform {

namespace {

namespace fs = std::filesystem;

// An environment value that names a folder: set, non-empty and absolute.
std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty value fails the same test, since its first character is the terminating NUL.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

std::expected<fs::path, std::string> home_folder() {
  if (auto home = absolute_env("HOME")) return *home;
  // Without a usable HOME the password database still knows the account's folder.
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system states no size, hence the fallback. The strings in `record`
  // point into this buffer, so it must live until pw_dir has been copied into a path.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd record{};
  passwd* found = nullptr;
  // A zero return alone is not enough: an account without an entry also gives 0, but leaves
  // `found` null.
  if (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return fs::path(found->pw_dir);
  }
  return std::unexpected(std::string("The home folder is not known (HOME is not set)."));
}

std::expected<fs::path, std::string> xdg_folder(const char* variable, const char* below_home) {
  // Home is looked up only after this fails, so an absolute XDG value works even when no home is
  // known.
  if (auto value = absolute_env(variable)) return *value;
  auto home = home_folder();
  if (!home) return home;
  return *home / below_home;
}

// The value of one assignment in user-dirs.dirs, which is written as shell
// assignments: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::optional<std::string> unquote_value(std::string_view raw) {
  // Unquoted text ends at the first blank or '#': `/srv/docs # shared` gives `/srv/docs`.
  if (raw.empty() || raw.front() != '"') {
    return std::string(raw.substr(0, raw.find_first_of(" \t#")));
  }
  std::string value;
  for (std::size_t i = 1; i < raw.size(); ++i) {
    const char c = raw[i];
    // The escaped character is taken literally, so `\"` does not end the value: `"a\"b"` gives
    // `a"b`.
    if (c == '\\' && i + 1 < raw.size()) {
      value.push_back(raw[++i]);
    } else if (c == '"') {
      return value;
    } else {
      value.push_back(c);
    }
  }
  return std::nullopt;  // no closing quote
}

// Only "$HOME/..." and absolute paths are meaningful there; anything else
// leaves the default in place. Later assignments win, as in a shell.
std::optional<fs::path> user_dir_from_file(const fs::path& file, std::string_view key, const fs::path& home) {
  // A FIFO at that name is refused unread: a path built-in runs on the main loop.
  const auto content = read_regular_file(file);
  if (!content) return std::nullopt;
  std::optional<fs::path> found;
  std::string_view rest = *content;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view text = core::trim_text(rest.substr(0, end));
    // The last line may lack a newline; `end + 1` would then wrap to 0, remove nothing and loop
    // forever.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (text.empty() || text.front() == '#') continue;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || text.substr(0, equals) != key) continue;
    const auto value = unquote_value(text.substr(equals + 1));
    if (!value) continue;
    constexpr std::string_view home_variable = "$HOME";
    // The character after the variable is checked so that `$HOMEWORK/x` is not taken for `$HOME`.
    if (value->starts_with(home_variable) &&
        (value->size() == home_variable.size() || (*value)[home_variable.size()] == '/')) {
      const std::string rest = value->substr(home_variable.size());
      // Leading slashes must go, because appending an absolute path with `/` would replace `home`.
      // `$HOME/Music` leaves `/Music`, then `home / "Music"`; `$HOME/` leaves only slashes and
      // gives `home` itself.
      const std::size_t first = rest.find_first_not_of('/');
      found = first == std::string::npos ? home : home / rest.substr(first);
    } else if (value->starts_with('/')) {
      found = fs::path(*value);
    }
  }
  return found;
}

std::expected<fs::path, std::string> user_dir(std::string_view key, const char* default_name) {
  // Needed for both `$HOME` values and the default, so an unknown home fails here before the file
  // is read.
  auto home = home_folder();
  if (!home) return home;
  if (auto config = xdg_folder("XDG_CONFIG_HOME", ".config")) {
    if (auto folder = user_dir_from_file(*config / "user-dirs.dirs", key, *home)) return *folder;
  }
  return *home / default_name;
}

std::expected<fs::path, std::string> app_folder(std::expected<fs::path, std::string> base) {
  if (!base) return base;
  return *base / std::string(app_identifier);
}

}  // namespace

std::expected<fs::path, std::string> known_folder(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::home: return home_folder();
    case KnownFolder::config: return xdg_folder("XDG_CONFIG_HOME", ".config");
    case KnownFolder::data: return xdg_folder("XDG_DATA_HOME", ".local/share");
    case KnownFolder::cache: return xdg_folder("XDG_CACHE_HOME", ".cache");
    case KnownFolder::documents: return user_dir("XDG_DOCUMENTS_DIR", "Documents");
    case KnownFolder::temp: return temp_dir();
    case KnownFolder::downloads: return user_dir("XDG_DOWNLOAD_DIR", "Downloads");
    case KnownFolder::desktop: return user_dir("XDG_DESKTOP_DIR", "Desktop");
    case KnownFolder::pictures: return user_dir("XDG_PICTURES_DIR", "Pictures");
    case KnownFolder::videos: return user_dir("XDG_VIDEOS_DIR", "Videos");
    case KnownFolder::music: return user_dir("XDG_MUSIC_DIR", "Music");
    case KnownFolder::public_share: return user_dir("XDG_PUBLICSHARE_DIR", "Public");
    case KnownFolder::templates: return user_dir("XDG_TEMPLATES_DIR", "Templates");
    case KnownFolder::app_config: return app_folder(known_folder(KnownFolder::config));
    case KnownFolder::app_data: return app_folder(known_folder(KnownFolder::data));
    case KnownFolder::app_cache: return app_folder(known_folder(KnownFolder::cache));
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn
  // about an unhandled one.
  return std::unexpected(std::string("Unknown folder."));
}

// Resolves below the config base, not the data base that KnownFolder::app_data uses.
std::expected<fs::path, std::string> app_data_dir() { return known_folder(KnownFolder::app_config); }

std::expected<fs::path, std::string> documents_dir() { return known_folder(KnownFolder::documents); }

fs::path temp_dir() {
  if (auto value = absolute_env("TMPDIR")) return *value;
  return fs::path("/tmp");
}

std::expected<std::filesystem::path, int> executable_file() {
  std::error_code error;
  // The error_code overload reports failure through `error` instead of throwing.
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error.value());
  return executable;
}

std::expected<std::filesystem::path, int> resource_dir() {
  auto executable = executable_file();
  if (!executable) return executable;
  return executable->parent_path();
}

}  // namespace zuvi::platform
