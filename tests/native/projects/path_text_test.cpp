/*
 * Checks the helpers that split, compare and join paths as plain text, without touching a file.
 * One group reads paths with "/" as the separator; the portable group also splits at backslashes,
 * for references written on another system.
 */
#include "projects/path_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zuvi::projects {
namespace {

TEST(PathText, FinalNamesParentsStemsAndExtensions) {
  struct Case {
    std::string path;
    std::optional<std::string> name;
    std::optional<std::string> parent;
  };
  // Trailing separators and a final "." are skipped before the last name is taken, and doubled
  // separators inside the parent are kept as written. A final ".." is no name, yet the path still
  // has a parent.
  const Case cases[] = {
      {"/w/Trip/Trip.zvw", "Trip.zvw", "/w/Trip"},
      {"/w/Trip/", "Trip", "/w"},
      {"/w//Trip//a.png", "a.png", "/w//Trip"},
      {"/w/Trip/.", "Trip", "/w"},
      {"/a", "a", "/"},
      {"/", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"name", "name", std::nullopt},
      {"/w/..", std::nullopt, "/w"},
  };
  for (const Case& c : cases) {
    const auto name = final_name(c.path);
    EXPECT_EQ(name ? std::optional<std::string>(std::string(*name)) : std::nullopt, c.name) << c.path;
    EXPECT_EQ(parent_path(c.path), c.parent) << c.path;
  }
  EXPECT_EQ(name_extension("a.tar.gz").value(), "gz");
  EXPECT_EQ(name_stem("a.tar.gz"), "a.tar");
  // A final dot gives an empty extension, which is not the same as none; a leading dot starts the
  // name instead, so ".env" is all stem.
  EXPECT_EQ(name_extension("photo.").value(), "");
  EXPECT_EQ(name_stem("photo."), "photo");
  EXPECT_FALSE(name_extension(".env").has_value());
  EXPECT_EQ(name_stem(".env"), ".env");
  EXPECT_FALSE(name_extension("README").has_value());
  EXPECT_TRUE(has_extension("Trip.ZVW", "zvw"));
  EXPECT_FALSE(has_extension("Trip.zvwx", "zvw"));
  EXPECT_FALSE(has_extension(".zvw", "zvw"));
  EXPECT_FALSE(has_extension("zvw", "zvw"));
}

// Whole components are compared, not characters: "/wa" begins with the text "/w" but does not lie
// below it.
TEST(PathText, ComparesPathsComponentWise) {
  EXPECT_TRUE(paths_equal("/w", "/w/"));
  EXPECT_TRUE(paths_equal("/w", "/w/."));
  EXPECT_TRUE(paths_equal("/w//x", "/w/x"));
  EXPECT_FALSE(paths_equal("/w", "/W"));
  EXPECT_FALSE(paths_equal("/w", "w"));
  EXPECT_TRUE(path_starts_with("/w/a", "/w"));
  EXPECT_TRUE(path_starts_with("/w", "/w/"));
  EXPECT_FALSE(path_starts_with("/wa", "/w"));
  EXPECT_FALSE(path_starts_with("/w", "/w/a"));
  EXPECT_EQ(join_path("/w", "a/b"), "/w/a/b");
  EXPECT_EQ(join_path("/w/", "a"), "/w/a");
}

TEST(PathText, PortableReferencesKeepTheirPrefixesRootsAndParents) {
  struct Case {
    std::string reference;
    bool prefix;
    bool root;
    bool parent;
  };
  // Only the server and share form counts as a prefix, and it brings a root with it. A parent step
  // is a whole component, so "a..b" is an ordinary name.
  const Case cases[] = {
      {"sub//a.png", false, false, false}, {"./a.png", false, false, false},   {"a\\b.png", false, false, false},
      {"/a.png", false, true, false},      {"\\a.png", false, true, false},    {"D:a.png", false, false, false},
      {"d:\\a.png", false, false, false},  {"\\\\srv\\share\\a", true, true, false},
      {"a/../b", false, false, true},      {"..", false, false, true},         {"a..b/c", false, false, false},
  };
  for (const Case& c : cases) {
    const PortableComponents parts = portable_components(c.reference);
    EXPECT_EQ(parts.has_prefix, c.prefix) << c.reference;
    EXPECT_EQ(parts.has_root, c.root) << c.reference;
    EXPECT_EQ(parts.has_parent, c.parent) << c.reference;
  }
  EXPECT_EQ(portable_final_name("D:\\media\\clip.mp4").value(), "clip.mp4");
  EXPECT_EQ(portable_final_name("a/b/").value(), "b");
  EXPECT_FALSE(portable_final_name("a/..").has_value());
  // Server and share belong to the prefix, which leaves no name after them.
  EXPECT_FALSE(portable_final_name("\\\\server\\share").has_value());
  // A leading letter and colon is a name like any other here.
  EXPECT_EQ(portable_final_name("C:\\").value(), "C:");
  EXPECT_EQ(portable_final_name("a:b").value(), "a:b");
  EXPECT_EQ(portable_components("D:a/b.png").names, (std::vector<std::string_view>{"D:a", "b.png"}));
}

}  // namespace
}  // namespace zuvi::projects
