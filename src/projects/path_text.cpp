#include "projects/path_text.hpp"

#include <algorithm>
#include <cstdint>

#include "core/utf8.hpp"
#include "platform/files.hpp"

namespace zuvi::projects {

namespace {

constexpr char32_t invalid = core::invalid_utf8;
using core::decode_utf8_at;

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The start of the character that ends right before `end`.
std::size_t previous_start(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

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

std::string_view trim_text(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 0;
    const char32_t c = decode_utf8_at(text, begin, length);
    if (c == invalid || !is_white_space(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previous_start(text, end);
    std::size_t length = 0;
    const char32_t c = decode_utf8_at(text, start, length);
    if (c == invalid || start + length != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_valid_utf8(std::string_view text) { return !core::first_invalid_utf8(text); }

std::string display_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t length = 0;
    if (decode_utf8_at(bytes, pos, length) == invalid) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(pos, length));
    }
    pos += length;
  }
  return out;
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = 0;
    const char32_t c = decode_utf8_at(text, pos, length);
    out.push_back(c == invalid ? char32_t{0xFFFD} : c);
    pos += length;
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

std::string_view cut_text(std::string_view text, std::size_t max_chars, std::size_t max_bytes) {
  std::size_t pos = 0;
  std::size_t chars = 0;
  while (pos < text.size() && chars < max_chars) {
    std::size_t length = 0;
    decode_utf8_at(text, pos, length);
    if (pos + length > max_bytes) break;
    pos += length;
    ++chars;
  }
  return text.substr(0, pos);
}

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

std::optional<std::string_view> name_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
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

PortableComponents portable_components(std::string_view reference) {
  PortableComponents parts;
  std::string_view rest = reference;
  const auto is_separator = [](char c) { return c == '/' || c == '\\'; };
  if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
    // A share (\\server\share) or a device or extended-length prefix.
    parts.has_prefix = true;
    parts.has_root = true;
  } else if (rest.size() >= 2 && rest[1] == ':' &&
             ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    parts.has_prefix = true;
    rest.remove_prefix(2);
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
