/*
 * Answers how many bytes the caller may still write on a folder's volume, and at which mount point
 * that volume hangs. The first is one statvfs call. The second is a chain: the path is resolved,
 * the kernel's mount table is read as text and cut into decoded mount points, and the longest one
 * that holds the path wins.
 */
#include "platform/volumes.hpp"

#include <sys/statvfs.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/files.hpp"

namespace zuvi::platform {

namespace {

// mountinfo writes a blank, tab, line break or backslash of a path as a
// backslash and three octal digits.
std::string decode_mount_escapes(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // An escape needs three more characters after the backslash. "\040" gives 0, then 0 * 8 + 4 =
    // 4, then 4 * 8 + 0 = 32, a blank.
    if (field[i] == '\\' && i + 3 < field.size()) {
      int value = 0;
      bool octal = true;
      for (std::size_t k = 1; k <= 3; ++k) {
        const char digit = field[i + k];
        if (digit < '0' || digit > '7') {
          octal = false;
          break;
        }
        value = value * 8 + (digit - '0');
      }
      // Three octal digits reach 511, more than a byte holds; such a run, like an incomplete one,
      // is copied through unchanged from its backslash on.
      if (octal && value < 256) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

bool holds(std::string_view prefix, std::string_view path) {
  // The root already ends in the slash that the test below looks for after the prefix: for "/home"
  // that test would find 'h' and refuse.
  if (prefix == "/") return path.starts_with('/');
  if (!path.starts_with(prefix)) return false;
  return path.size() == prefix.size() || path[prefix.size()] == '/';
}

}  // namespace

std::optional<std::uint64_t> free_space(const std::filesystem::path& folder) {
#ifdef ZUVI_TEST_HOOKS
  if (const char* injected = std::getenv("ZUVI_TEST_FREE_BYTES"); injected != nullptr) {
    const std::string_view text(injected);
    std::uint64_t bytes = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size()) return std::nullopt;
    return bytes;
  }
#endif
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts blocks of f_frsize bytes; both are widened first so that the product is formed
  // in 64 bits.
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

std::vector<std::string> parse_mount_points(std::string_view mountinfo) {
  std::vector<std::string> points;
  while (!mountinfo.empty()) {
    const std::size_t end = mountinfo.find('\n');
    std::string_view line = mountinfo.substr(0, end);
    mountinfo.remove_prefix(end == std::string_view::npos ? mountinfo.size() : end + 1);
    // Fields: mount id, parent id, major:minor, root, mount point, ...
    for (int field = 0; field < 4 && !line.empty(); ++field) {
      const std::size_t blank = line.find(' ');
      line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
    }
    const std::string_view point = line.substr(0, line.find(' '));
    if (!point.empty()) points.push_back(decode_mount_escapes(point));
  }
  return points;
}

std::optional<std::string> longest_mount_point(const std::vector<std::string>& points, std::string_view real_path) {
  const std::string* best = nullptr;
  for (const std::string& point : points) {
    if (holds(point, real_path) && (best == nullptr || point.size() > best->size())) best = &point;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::optional<std::string> mount_point_of(const std::filesystem::path& existing) {
  // Mount points are matched as text, so links in the path must be resolved first.
  const auto real = platform::canonical(existing);
  if (!real) return std::nullopt;
  std::ifstream in("/proc/self/mountinfo");
  if (!in) return std::nullopt;
  const std::string table{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return longest_mount_point(parse_mount_points(table), *real);
}

}  // namespace zuvi::platform
