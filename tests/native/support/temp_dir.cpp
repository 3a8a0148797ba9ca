/*
 * Gives tests temporary folders, whole-file reads and writes, and folder listings. TempDir and
 * ScopedCurrentPath act in their constructors and undo it in their destructors, where errors go to
 * an ignored error_code because an exception leaving a destructor would end the program. The
 * listings come back in sorted order, so they compare directly with an expected value whatever
 * order the file system uses.
 */
#include "support/temp_dir.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace zuvi::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp overwrites the six X's in place, so they must end a writable string. An unset or empty
  // TMPDIR falls back to /tmp.
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zuvi-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Canonical, so tests can compare with paths the code canonicalises.
  path_ = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedCurrentPath::ScopedCurrentPath(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(folder);
}

ScopedCurrentPath::~ScopedCurrentPath() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  // An ofstream creates the file but not the folders above it.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> entries_of(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::set<std::string> entries_below(const std::filesystem::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // is_directory follows links, so a link to a folder gets the '/' too, although the iterator
    // does not descend into it.
    found.insert(std::filesystem::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
  }
  return found;
}

std::map<std::string, std::string> snapshot_below(const std::filesystem::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string key = std::filesystem::relative(entry.path(), folder).string();
    // Links are tested first: is_directory follows them and would record a link to a folder as
    // "folder".
    if (entry.is_symlink()) {
      entries[key] = "link:" + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[key] = "folder";
    } else {
      entries[key] = "file:" + read_file(entry.path());
    }
  }
  return entries;
}

}  // namespace zuvi::test
