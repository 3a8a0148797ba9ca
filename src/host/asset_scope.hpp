#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app_config/app_context.hpp"

namespace zuvi::host {

// Hidden entries of a folder: whatever lies in an entry of `folder` whose
// name begins with '.', unless it lies in one of the `except` folders. Below
// the home folder these are other programs' keys, tokens and settings.
struct HiddenEntries {
  std::filesystem::path folder;
  std::vector<std::filesystem::path> except;
};

// Which local files the page may load through the asset server: every file
// below the allowed folders, plus single files allowed while the process
// runs. Every decision is made on canonical paths (symbolic links resolved),
// so another spelling of a path never changes the answer. Thread-safe.
class AssetScope {
 public:
  // Each folder is canonicalised once, here. A folder that does not exist yet
  // keeps its canonical existing ancestor with the rest appended, so files
  // created there later still match. Denied folders win over everything;
  // then files allowed one at a time; then hidden entries are refused; then
  // the allowed folders decide.
  explicit AssetScope(const std::vector<std::filesystem::path>& allow_folders,
                      const std::vector<std::filesystem::path>& deny_folders = {},
                      const std::optional<HiddenEntries>& hidden = std::nullopt);

  // The folders of the context's patterns as the environment names them now
  // (see KnownFolder), with the hidden entries of the home folder refused
  // except the app's own config, data and cache folders. A pattern whose
  // folder cannot be resolved adds nothing.
  static std::shared_ptr<AssetScope> from_patterns(const std::vector<app_config::ScopePattern>& allow,
                                                   const std::vector<app_config::ScopePattern>& deny = {});

  AssetScope(const AssetScope&) = delete;
  AssetScope& operator=(const AssetScope&) = delete;

  // True when the canonical path `canonical` may be served. The caller must
  // pass a path that is already canonical.
  [[nodiscard]] bool allows(std::string_view canonical) const;

  // Allows one more file for the rest of the process and answers the entry
  // added (the canonical path). The path must be absolute and must not name a
  // folder; a file that does not exist yet is entered under its canonical
  // parent. Allowing the same file again is harmless.
  std::expected<std::string, std::string> allow_file(const std::filesystem::path& path);

  // The canonical allowed folders, in the order given.
  [[nodiscard]] const std::vector<std::string>& folders() const { return allow_folders_; }

 private:
  std::vector<std::string> allow_folders_;
  std::vector<std::string> deny_folders_;
  std::string hidden_folder_;  // empty: no hidden-entry rule
  std::vector<std::string> hidden_except_;
  mutable std::shared_mutex files_mutex_;
  std::unordered_set<std::string> allowed_files_;
};

// The canonical form of an absolute path whose tail may not exist yet: the
// nearest existing ancestor resolved with realpath(3), the missing components
// appended unchanged. Fails for a relative path, for "." or ".." among the
// missing components, and for errors other than a missing component.
std::expected<std::string, std::string> canonical_with_missing_tail(const std::filesystem::path& path);

}  // namespace zuvi::host
