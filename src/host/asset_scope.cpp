/*
 * Turns folder lists into canonical path strings and decides, by comparing whole path components,
 * whether a canonical path falls below one of them. canonical_with_missing_tail gives stored
 * folders and singly allowed files the same spelling, so a decision is plain text comparison with
 * no file system access. The folder lists are filled during construction and only read afterwards.
 * The set of single files can grow later, which is why it alone sits behind files_mutex_.
 */
#include "host/asset_scope.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "core/os_error.hpp"
#include "platform/known_folders.hpp"

namespace zuvi::host {

namespace {

namespace fs = std::filesystem;

// Empty pieces are dropped, so "/a//b/" gives "a" and "b", and "/" gives an empty list.
std::vector<std::string> split_components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > at) parts.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// Strictly below: a folder is not within itself. For the folder "/home/a", "/home/a/x" passes,
// while "/home/abc" shares the prefix but has 'b' where the slash must be.
bool is_within(std::string_view path, std::string_view folder) {
  // The root already ends in its slash, so the general test would wrongly look for a second one at
  // index 1.
  if (folder == "/") return path.size() > 1 && path.front() == '/';
  return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
}

std::vector<std::string> canonical_folders(const std::vector<fs::path>& folders) {
  std::vector<std::string> out;
  for (const fs::path& folder : folders) {
    // A folder that cannot be made canonical (relative, odd tail) is left out
    // rather than matched by spelling.
    if (auto canonical = canonical_with_missing_tail(folder)) out.push_back(std::move(*canonical));
  }
  return out;
}

platform::KnownFolder folder_of(app_config::ScopeBase base) {
  switch (base) {
    case app_config::ScopeBase::home: return platform::KnownFolder::home;
    case app_config::ScopeBase::app_config: return platform::KnownFolder::app_config;
    case app_config::ScopeBase::app_data: return platform::KnownFolder::app_data;
    case app_config::ScopeBase::data_home: return platform::KnownFolder::data;
    case app_config::ScopeBase::app_cache: return platform::KnownFolder::app_cache;
  }
  return platform::KnownFolder::home;
}

std::vector<fs::path> pattern_folders(const std::vector<app_config::ScopePattern>& patterns) {
  std::vector<fs::path> folders;
  for (const auto& pattern : patterns) {
    auto folder = platform::known_folder(folder_of(pattern.base));
    if (!folder) continue;
    folders.push_back(pattern.subfolder.empty() ? std::move(*folder) : *folder / pattern.subfolder);
  }
  return folders;
}

std::optional<HiddenEntries> hidden_entries_of_home() {
  auto home = platform::known_folder(platform::KnownFolder::home);
  if (!home) return std::nullopt;
  HiddenEntries hidden{std::move(*home), {}};
  for (const auto own : {platform::KnownFolder::app_config, platform::KnownFolder::app_data,
                         platform::KnownFolder::app_cache}) {
    if (auto folder = platform::known_folder(own)) hidden.except.push_back(std::move(*folder));
  }
  return hidden;
}

// The name of the entry of `folder` that holds `path`; empty when `path` is not below `folder`.
std::string_view entry_below(std::string_view path, std::string_view folder) {
  // For "/home/a/.x/y" below "/home/a" this gives ".x". The result is a view into `path` and lives
  // no longer than it.
  if (!is_within(path, folder)) return {};
  const std::string_view rest = path.substr(folder == "/" ? 1 : folder.size() + 1);
  return rest.substr(0, rest.find('/'));
}

}  // namespace

std::expected<std::string, std::string> canonical_with_missing_tail(const fs::path& path) {
  const std::string text = path.string();
  if (text.empty() || text.front() != '/') {
    return std::unexpected("Not an absolute path: '" + text + "'");
  }
  std::vector<std::string> parts = split_components(text);
  std::vector<std::string> missing;  // innermost last
  // Tries the longest prefix first and drops one component per ENOENT. If only "/a" exists,
  // "/a/b/c" takes three tries and leaves c, then b, in `missing`, hence the reverse walk when
  // they are appended.
  while (true) {
    std::string prefix = "/";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) prefix.push_back('/');
      prefix += parts[i];
    }
    char resolved[PATH_MAX];
    if (::realpath(prefix.c_str(), resolved) != nullptr) {
      std::string out = resolved;
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // What ".." leads to is unknown while the component before it does not exist, and keeping
        // it as text would break the prefix comparisons.
        if (*it == "." || *it == "..") {
          return std::unexpected("Cannot resolve '" + text + "': " + core::os_error_text(ENOENT));
        }
        // Only a resolved "/" already ends in a slash; adding another would give "//b".
        if (out.back() != '/') out.push_back('/');
        out += *it;
      }
      return out;
    }
    const int error = errno;
    // Failures such as a denied search or a link loop say nothing about absence, so they end the
    // walk. Empty `parts` means "/" itself was tried.
    if (error != ENOENT || parts.empty()) {
      return std::unexpected("Cannot resolve '" + text + "': " + core::os_error_text(error));
    }
    missing.push_back(std::move(parts.back()));
    parts.pop_back();
  }
}

AssetScope::AssetScope(const std::vector<fs::path>& allow_folders, const std::vector<fs::path>& deny_folders,
                       const std::optional<HiddenEntries>& hidden)
    : allow_folders_(canonical_folders(allow_folders)), deny_folders_(canonical_folders(deny_folders)) {
  if (hidden) {
    const auto folder = canonical_folders({hidden->folder});
    // A home folder that cannot be resolved hides nothing, and matches nothing either.
    if (!folder.empty()) hidden_folder_ = folder.front();
    hidden_except_ = canonical_folders(hidden->except);
  }
}

std::shared_ptr<AssetScope> AssetScope::from_patterns(const std::vector<app_config::ScopePattern>& allow,
                                                      const std::vector<app_config::ScopePattern>& deny) {
  return std::make_shared<AssetScope>(pattern_folders(allow), pattern_folders(deny), hidden_entries_of_home());
}

bool AssetScope::allows(std::string_view canonical) const {
  for (const auto& folder : deny_folders_) {
    if (is_within(canonical, folder)) return false;
  }
  {
    // Held for this lookup only, so the folder checks below run without the lock.
    std::shared_lock lock(files_mutex_);
    if (allowed_files_.contains(std::string(canonical))) return true;
  }
  // Only the entry directly below the hidden folder counts: with "/home/a", "/home/a/.x/y" is
  // caught but "/home/a/docs/.x" is not.
  if (!hidden_folder_.empty() && entry_below(canonical, hidden_folder_).starts_with('.')) {
    // An exception only lifts the hidden rule; an allowed folder must still match below.
    const bool own = std::any_of(hidden_except_.begin(), hidden_except_.end(),
                                 [&](const std::string& folder) { return is_within(canonical, folder); });
    if (!own) return false;
  }
  for (const auto& folder : allow_folders_) {
    if (is_within(canonical, folder)) return true;
  }
  return false;
}

std::expected<std::string, std::string> AssetScope::allow_file(const fs::path& path) {
  auto canonical = canonical_with_missing_tail(path);
  if (!canonical) return canonical;
  struct stat info {};
  // A failed stat is let through, which is how a file that does not exist yet gets accepted.
  if (::stat(canonical->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return std::unexpected("Cannot allow '" + path.string() + "': " + core::os_error_text(EISDIR));
  }
  // Taken after the file system calls, so slow storage does not hold up concurrent allows() calls.
  std::unique_lock lock(files_mutex_);
  allowed_files_.insert(*canonical);
  return canonical;
}

}  // namespace zuvi::host
