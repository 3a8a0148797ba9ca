#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zuvi::test {

// A fresh folder below the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Makes `folder` the process's working folder for the object's life and puts
// the earlier one back when it goes, also when the test fails part way.
class ScopedCurrentPath {
 public:
  explicit ScopedCurrentPath(const std::filesystem::path& folder);
  ~ScopedCurrentPath();
  ScopedCurrentPath(const ScopedCurrentPath&) = delete;
  ScopedCurrentPath& operator=(const ScopedCurrentPath&) = delete;

 private:
  std::filesystem::path previous_;
};

void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);

// Every name in a folder, dot names included, sorted.
std::vector<std::string> entries_of(const std::filesystem::path& folder);

// Every entry below `folder`, as relative paths, folders marked with a '/'.
std::set<std::string> entries_below(const std::filesystem::path& folder);

// Every entry below `folder` (hidden ones included) with its kind and
// content: "folder", "file:<content>" or "link:<target>".
std::map<std::string, std::string> snapshot_below(const std::filesystem::path& folder);

}  // namespace zuvi::test
