#pragma once

// Text and path vocabulary shared by the project commands and the resolvers.
//
// File-system paths are Linux paths: bytes, '/' separators, absolute when they
// begin with '/', compared exactly, component by component. Names and
// relative references that come from documents or from the page are portable
// references instead: they split at both '/' and '\' and keep the refusals of
// other systems (drive prefixes, roots, ".."), because workflow packages travel.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "core/utf8.hpp"

namespace zuvi::projects {

// --- text -----------------------------------------------------------------

// The shared text helpers, under the names the path model has always used.
using core::ascii_lower;
using core::cut_text;
using core::display_text;
using core::equals_ignoring_ascii_case;
using core::has_extension;
using core::is_valid_utf8;
using core::name_extension;
using core::trim_text;

using core::code_points;

// The longest a single name may be on Linux, in bytes.
inline constexpr std::size_t max_name_bytes = 255;

// --- file-system paths ----------------------------------------------------

bool is_absolute_path(std::string_view path);

// The names of a path, without empty and "." components (a leading "." of a
// relative path is kept, as is every ".."). A leading '/' is not a name.
std::vector<std::string_view> path_names(std::string_view path);

// The last component when it is a normal name ("." components ignored); none
// for "/", "" and a path that ends in "..".
std::optional<std::string_view> final_name(std::string_view path);

// The path without its final component, as written (trailing separators of
// the parent removed, "/" kept). None for "/", "" and a bare name.
std::optional<std::string> parent_path(std::string_view path);

// The name without its last '.' and the extension (the whole name when there is none).
std::string_view name_stem(std::string_view name);

// `base` '/' `relative`, the '/' left out when `base` already ends with one.
std::string join_path(std::string_view base, std::string_view relative);

// Component-wise equality and prefix: "/w", "/w/" and "/w/." are equal, and
// "/w/a" starts with "/w" while "/wa" does not.
bool paths_equal(std::string_view a, std::string_view b);
bool path_starts_with(std::string_view path, std::string_view prefix);

// realpath(3) of the path, or the path unchanged when it cannot be had.
std::string canonical_or_unchanged(std::string_view path);

// The canonical form a path will have once its missing folders are made: the
// realpath(3) of its deepest existing ancestor joined with the missing names.
// So a folder about to be made under a link that leads out can be refused
// before it is made, not after. A ".." in the missing tail cannot be judged
// without making it, so it names nothing (none).
std::optional<std::string> canonical_through_ancestors(std::string_view path);

// --- portable references --------------------------------------------------

struct PortableComponents {
  bool has_prefix = false;  // a UNC or device prefix (a leading "D:" is a plain name here)
  bool has_root = false;    // a leading separator
  bool has_parent = false;  // a ".." component
  std::vector<std::string_view> names;  // normal names, "." components dropped
};

// Splits a reference at '/' and '\'.
PortableComponents portable_components(std::string_view reference);

// The final name of a reference from outside (a dropped file's name, which
// may be a whole path of another system); none when it ends in "..", a root
// or a prefix.
std::optional<std::string_view> portable_final_name(std::string_view reference);

}  // namespace zuvi::projects
