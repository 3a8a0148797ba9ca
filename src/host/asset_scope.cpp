#include "host/asset_scope.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "core/os_error.hpp"
#include "platform/known_folders.hpp"

namespace zuvi::host {

namespace {

namespace fs = std::filesystem;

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

bool is_within(std::string_view path, std::string_view folder) {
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
    if (auto folder = platform::known_folder(folder_of(pattern.base))) folders.push_back(std::move(*folder));
  }
  return folders;
}

}  // namespace

std::expected<std::string, std::string> canonical_with_missing_tail(const fs::path& path) {
  const std::string text = path.string();
  if (text.empty() || text.front() != '/') {
    return std::unexpected("Not an absolute path: '" + text + "'");
  }
  std::vector<std::string> parts = split_components(text);
  std::vector<std::string> missing;  // innermost last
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
        if (*it == "." || *it == "..") {
          return std::unexpected("Cannot resolve '" + text + "': " + core::os_error_text(ENOENT));
        }
        if (out.back() != '/') out.push_back('/');
        out += *it;
      }
      return out;
    }
    const int error = errno;
    if (error != ENOENT || parts.empty()) {
      return std::unexpected("Cannot resolve '" + text + "': " + core::os_error_text(error));
    }
    missing.push_back(std::move(parts.back()));
    parts.pop_back();
  }
}

AssetScope::AssetScope(const std::vector<fs::path>& allow_folders, const std::vector<fs::path>& deny_folders)
    : allow_folders_(canonical_folders(allow_folders)), deny_folders_(canonical_folders(deny_folders)) {}

std::shared_ptr<AssetScope> AssetScope::from_patterns(const std::vector<app_config::ScopePattern>& allow,
                                                      const std::vector<app_config::ScopePattern>& deny) {
  return std::make_shared<AssetScope>(pattern_folders(allow), pattern_folders(deny));
}

bool AssetScope::allows(std::string_view canonical) const {
  for (const auto& folder : deny_folders_) {
    if (is_within(canonical, folder)) return false;
  }
  for (const auto& folder : allow_folders_) {
    if (is_within(canonical, folder)) return true;
  }
  std::shared_lock lock(files_mutex_);
  return allowed_files_.contains(std::string(canonical));
}

std::expected<std::string, std::string> AssetScope::allow_file(const fs::path& path) {
  auto canonical = canonical_with_missing_tail(path);
  if (!canonical) return canonical;
  struct stat info {};
  if (::stat(canonical->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return std::unexpected("Cannot allow '" + path.string() + "': " + core::os_error_text(EISDIR));
  }
  std::unique_lock lock(files_mutex_);
  allowed_files_.insert(*canonical);
  return canonical;
}

}  // namespace zuvi::host
