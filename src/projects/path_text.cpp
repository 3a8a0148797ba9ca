#include "projects/path_text.hpp"

#include <algorithm>
#include <cstdint>

#include "core/utf8.hpp"
#include "platform/files.hpp"

namespace zuvi::projects {

namespace {

struct SplitPath {
  bool rooted = false;
  std::vector<std::string_view> names;
};

SplitPath split_path(std::string_view path) {
  SplitPath split;
  split.rooted = !path.empty() && path.front() == '/';
  std::size_t pos = 0;
  bool first = true;
  while (pos <= path.size()) {
    const std::size_t end = std::min(path.find('/', pos), path.size());
    const std::string_view name = path.substr(pos, end - pos);
    if (!name.empty() && (name != "." || (first && !split.rooted))) split.names.push_back(name);
    if (!name.empty() || end != 0) first = false;
    pos = end + 1;
  }
  return split;
}

}  // namespace

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::vector<std::string_view> path_names(std::string_view path) { return split_path(path).names; }

std::optional<std::string_view> final_name(std::string_view path) {
  const SplitPath split = split_path(path);
  if (split.names.empty()) return std::nullopt;
  const std::string_view last = split.names.back();
  if (last == ".." || last == ".") return std::nullopt;
  return last;
}

std::optional<std::string> parent_path(std::string_view path) {
  const SplitPath split = split_path(path);
  if (split.names.empty()) return std::nullopt;
  const std::string_view last = split.names.back();
  if (split.names.size() == 1 && !split.rooted) {
    // A bare name has the empty parent, which names nothing.
    return std::nullopt;
  }
  // Everything before the last name, as written, without its trailing separators.
  std::size_t end = static_cast<std::size_t>(last.data() - path.data());
  while (end > 1 && path[end - 1] == '/') --end;
  return std::string(path.substr(0, end));
}

std::string_view name_stem(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::string join_path(std::string_view base, std::string_view relative) {
  std::string out(base);
  if (!out.empty() && out.back() != '/') out += '/';
  out.append(relative);
  return out;
}

bool paths_equal(std::string_view a, std::string_view b) {
  const SplitPath left = split_path(a);
  const SplitPath right = split_path(b);
  return left.rooted == right.rooted && left.names == right.names;
}

bool path_starts_with(std::string_view path, std::string_view prefix) {
  const SplitPath whole = split_path(path);
  const SplitPath head = split_path(prefix);
  if (whole.rooted != head.rooted || head.names.size() > whole.names.size()) return false;
  return std::equal(head.names.begin(), head.names.end(), whole.names.begin());
}

std::string canonical_or_unchanged(std::string_view path) {
  auto resolved = platform::canonical(std::string(path));
  return resolved ? std::move(*resolved) : std::string(path);
}

std::optional<std::string> canonical_through_ancestors(std::string_view path) {
  if (auto resolved = platform::canonical(std::string(path))) return std::move(*resolved);
  std::vector<std::string> missing;
  std::string current(path);
  while (true) {
    const auto name = final_name(current);
    const auto parent = parent_path(current);
    if (!name || !parent || *parent == current) return std::nullopt;
    if (*name == "..") return std::nullopt;
    missing.emplace_back(*name);
    current = *parent;
    if (auto resolved = platform::canonical(current)) {
      std::string out = std::move(*resolved);
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) out = join_path(out, *it);
      return out;
    }
  }
}

PortableComponents portable_components(std::string_view reference) {
  PortableComponents parts;
  std::string_view rest = reference;
  const auto is_separator = [](char c) { return c == '/' || c == '\\'; };
  // No drive letter here: on this system "a:b" is one name like any other,
  // and taking "a:" for a drive would drop the start of such names (two
  // imports "a:b" and "c:b" would both become "b"). Read as a plain name, a
  // "D:" stays below whatever folder the reference is joined to.
  if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
    // A share (\\server\share) or a device or extended-length prefix.
    parts.has_prefix = true;
    parts.has_root = true;
  }
  if (!rest.empty() && is_separator(rest.front())) parts.has_root = true;
  std::size_t pos = 0;
  while (pos <= rest.size()) {
    std::size_t end = pos;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    const std::string_view name = rest.substr(pos, end - pos);
    if (name == "..") {
      parts.has_parent = true;
      parts.names.push_back(name);
    } else if (!name.empty() && name != ".") {
      parts.names.push_back(name);
    }
    pos = end + 1;
  }
  return parts;
}

std::optional<std::string_view> portable_final_name(std::string_view reference) {
  const PortableComponents parts = portable_components(reference);
  if (parts.names.empty() || parts.names.back() == "..") return std::nullopt;
  // A share path's first two names are the server and the share, not items.
  if (parts.has_prefix && parts.has_root && reference.size() >= 2 &&
      (reference[0] == '/' || reference[0] == '\\') && parts.names.size() <= 2) {
    return std::nullopt;
  }
  return parts.names.back();
}

}  // namespace zuvi::projects
