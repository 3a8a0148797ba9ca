/*
 * Builds item ids of the form "project|root|relative", splits them again, and resolves them to
 * paths on disk that must stay inside an opened workflow folder. The fixture lays out files, a
 * link leading out of the package and an unopened folder, then opens the package so that roots_
 * knows it. Resolving needs that registration first; the containment check,
 * ensure_inside_project_root, takes only a root and a path and is also tested on its own.
 */
#include "projects/scoped_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "package_fixture.hpp"

namespace zuvi::projects {
namespace {

using test::write_file;

// The root is copied into the id as given, trailing slash included, while the relative part is
// tidied: "/w/Trip//sub/./a.png" becomes "sub/a.png". The root itself gives an empty relative
// part, and a path outside the root appears in full.
TEST(ProjectItemId, BuildsRelativeIdsAndKeepsOutsidePathsWhole) {
  EXPECT_EQ(project_item_id("/w/Trip", "/w/Trip/outputs/a.png"), "project|/w/Trip|outputs/a.png");
  EXPECT_EQ(project_item_id("/w/Trip", "/w/Trip"), "project|/w/Trip|");
  EXPECT_EQ(project_item_id("/w/Trip/", "/w/Trip//sub/./a.png"), "project|/w/Trip/|sub/a.png");
  // Component-wise: /w/TripX is not below /w/Trip.
  EXPECT_EQ(project_item_id("/w/Trip", "/w/TripX/a.png"), "project|/w/Trip|/w/TripX/a.png");
}

// The prefix is case-sensitive and a second bar is required, so "project|/w" is no id. Later bars
// belong to the relative part, and an empty root still parses, leaving its refusal to the
// resolver.
TEST(ParseProjectScopedPath, SplitsAtTheFirstBarAfterThePrefix) {
  auto parts = parse_project_scoped_path("project|/w|a|b");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->root, "/w");
  EXPECT_EQ(parts->relative, "a|b");
  EXPECT_FALSE(parse_project_scoped_path("project|/w"));
  EXPECT_FALSE(parse_project_scoped_path("Project|/w|a"));
  EXPECT_FALSE(parse_project_scoped_path("/w/a.png"));
  auto empty_root = parse_project_scoped_path("project||x");
  ASSERT_TRUE(empty_root);
  EXPECT_EQ(empty_root->root, "");
}

class ResolveProjectItemPath : public test::PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    write_file(folder() / "photo.png", "png");
    write_file(folder() / "sub" / "a.png", "png");
    write_file(folder() / ".git" / "x", "git");
    write_file(temp_.path() / "outside" / "secret.txt", "secret");
    std::filesystem::create_directory_symlink(temp_.path() / "outside", folder() / "escape");
    // Other exists on disk but is not opened, so it reaches the registration check instead of
    // failing as a missing folder.
    std::filesystem::create_directories(temp_.path() / "Other" / "inputs");
    open_package();
  }
};

// When a text breaks several rules, the earliest check decides the message. "sub/.cache" does not
// exist, yet it is refused as hidden, so that rule comes before the existence check.
// "escape/secret.txt" does exist, and is refused because its canonical form lies outside the root.
TEST_F(ResolveProjectItemPath, RefusesInTheOrderOfItsChecks) {
  const std::string other = (temp_.path() / "Other").string();
  const std::string missing_root = (temp_.path() / "Missing").string();
  struct Case {
    std::string text;
    bool allow_root;
    std::string message;
  };
  // Backslashes act as separators, so "sub\missing.png" is reported as sub/missing.png and a
  // leading one counts as an absolute path. The flag matters for texts that name the root: with
  // false, a blank relative part and "." are refused with different messages.
  const Case cases[] = {
      {"/tmp/a.png", true, "File operations require a workflow folder."},
      {"project|" + root(), true, "File operations require a workflow folder."},
      {"  ", true, "File operations require a workflow folder."},
      {"project|" + missing_root + "|a.png", true, "No such file or directory (os error 2)"},
      // Registration is checked before the relative part.
      {"project|" + other + "|../x", true, "Workflow folder has not been opened."},
      {id(""), false, "Project item path is empty."},
      {id(" \t "), false, "Project item path is empty."},
      {id("a/../photo.png"), true, "Project item path must stay inside the project root."},
      {id("/photo.png"), true, "Project item path must stay inside the project root."},
      {id("\\photo.png"), true, "Project item path must stay inside the project root."},
      // A name, not a drive: it would stay inside the root.
      {id("D:photo.png"), true, "Project item '" + root() + "/D:photo.png' does not exist."},
      // ".." is refused before the hidden-name rule looks at ".git".
      {id(".git/../photo.png"), true, "Project item path must stay inside the project root."},
      {id(".git/x"), true, "Hidden project paths cannot be edited here."},
      {id("sub/.cache"), true, "Hidden project paths cannot be edited here."},
      {id("sub/missing.png"), true, "Project item '" + root() + "/sub/missing.png' does not exist."},
      {id("sub\\missing.png"), true, "Project item '" + root() + "/sub/missing.png' does not exist."},
      {id("a|b"), true, "Project item '" + root() + "/a|b' does not exist."},
      {id("escape/secret.txt"), true, "Project item path must stay inside the project root."},
      {id("escape"), true, "Project item path must stay inside the project root."},
      {id("."), false, "Project root cannot be edited here."},
      {id("./"), false, "Project root cannot be edited here."},
  };
  for (const Case& c : cases) {
    auto resolved = resolve_project_item_path(roots_, c.text, c.allow_root);
    ASSERT_FALSE(resolved.has_value()) << c.text;
    EXPECT_EQ(resolved.error(), c.message) << c.text;
  }
}

// The canonical form is used for checking only. The reply keeps the sender's spelling, so
// "./photo.png" yields root/./photo.png, apart from backslashes turned into slashes and outer
// white space trimmed from the whole text. A root already ending in a slash does not gain a second
// one.
TEST_F(ResolveProjectItemPath, AnswersTheRootAsSentAndTheJoinedItem) {
  struct Case {
    std::string text;
    bool allow_root;
    std::string root;
    std::string item;
  };
  const std::string slashed = root() + "/";
  const std::string dotted = temp_.path().string() + "/./Trip";
  const Case cases[] = {
      {id(""), true, root(), root()},
      {id("  "), true, root(), root()},
      {id("."), true, root(), root() + "/."},
      {id("./photo.png"), false, root(), root() + "/./photo.png"},
      {id("sub//a.png"), false, root(), root() + "/sub//a.png"},
      {id("sub\\a.png"), false, root(), root() + "/sub/a.png"},
      {"  " + id("photo.png") + "\n", false, root(), root() + "/photo.png"},
      // Another spelling of an opened folder is accepted: canonical forms are compared.
      {"project|" + slashed + "|photo.png", false, slashed, slashed + "photo.png"},
      {"project|" + dotted + "|photo.png", false, dotted, dotted + "/photo.png"},
  };
  for (const Case& c : cases) {
    auto resolved = resolve_project_item_path(roots_, c.text, c.allow_root);
    ASSERT_TRUE(resolved.has_value()) << c.text << ": " << resolved.error();
    EXPECT_EQ(resolved->root, c.root) << c.text;
    EXPECT_EQ(resolved->item, c.item) << c.text;
  }
}

// The folder and the photo exist on disk, but registration belongs to the WorkflowFileRoots object
// passed in, and this one is empty.
TEST_F(ResolveProjectItemPath, AFolderThatExistsButWasNeverListedIsRefused) {
  projects::WorkflowFileRoots fresh;
  auto resolved = resolve_project_item_path(fresh, id("photo.png"), false);
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error(), "Workflow folder has not been opened.");
}

// project_item_id keeps the outside path whole, so the relative part starts with a slash and is
// refused as absolute.
TEST_F(ResolveProjectItemPath, AnIdOfAnItemOutsideItsRootIsRefused) {
  const std::string outside = (temp_.path() / "outside" / "secret.txt").string();
  auto resolved = resolve_project_item_path(roots_, project_item_id(root(), outside), false);
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error(), "Project item path must stay inside the project root.");
}

TEST_F(ResolveProjectItemPath, ContainmentUsesCanonicalFormsAndTheParentOfAMissingPath) {
  EXPECT_TRUE(ensure_inside_project_root(root(), root() + "/sub/new.png").has_value());
  EXPECT_TRUE(ensure_inside_project_root(root() + "/", root() + "/missing/deeper.png").has_value());
  EXPECT_FALSE(ensure_inside_project_root(root(), root() + "/escape/new.png").has_value());
  EXPECT_FALSE(ensure_inside_project_root(root(), temp_.path().string() + "/TripX").has_value());
  // A root that no longer exists is not canonical while the path is.
  EXPECT_FALSE(ensure_inside_project_root(temp_.path().string() + "/gone", root()).has_value());
}

TEST_F(ResolveProjectItemPath, AMissingPathIsJudgedByItsDeepestExistingFolder) {
  // Trace the last one: from root/a/b, the first two ".." lead back to the root and the third to
  // the folder above it, so x.png would land outside. Missing folders on the way must not hide
  // that.
  for (const std::string& path : {root() + "/escape/new/deeper/file.mp4", root() + "/missing/../../escape/x.png",
                                  root() + "/a/b/../../../x.png"}) {
    EXPECT_FALSE(ensure_inside_project_root(root(), path).has_value()) << path;
  }
  EXPECT_TRUE(ensure_inside_project_root(root(), root() + "/new/deeper/still/file.mp4").has_value());
}

// A paste judges its folder once, before the free names its copies take are
// known: the verdict on the folder is that of any free name in it, whatever
// holds an item's own name there (a link leading out of the root above all).
TEST_F(ResolveProjectItemPath, AFolderIsJudgedAsAnyFreeNameInIt) {
  const std::string outside = temp_.path().string();
  struct Case {
    std::string folder;
    // Shown in the trace only. The check never receives it, because the verdict must not depend on
    // what already holds that name.
    std::string name;
    bool inside;
  };
  // "sub/.." returns to the root, but "escape/.." does not: the link is followed first, so ".."
  // means the parent of its target, which is outside the root.
  const Case cases[] = {
      {root(), "photo.png", true},
      {root(), "escape", true},  // held by a link out: the copy takes "escape 2"
      {root() + "/sub", "a.png", true},
      {root() + "/sub/..", "new.png", true},
      {root() + "/missing/deeper", "x.png", true},
      {root() + "/escape", "x.png", false},
      {root() + "/escape/new", "x.png", false},
      {root() + "/escape/..", "x.png", false},
      {outside, "Trip", false},  // held by the root itself: the copy takes "Trip 2"
      {outside, "x.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + " + " + c.name);
    const auto verdict = ensure_inside_project_root(root(), c.folder);
    EXPECT_EQ(verdict.has_value(), c.inside);
    if (!verdict) {
      EXPECT_EQ(verdict.error(), "Project item path must stay inside the project root.");
    }
    // Neither name exists in these folders, so each joined path is judged by its folder and must
    // get the same verdict.
    for (const std::string free_name : {"never-made.png", "never made 2"}) {
      EXPECT_EQ(ensure_inside_project_root(root(), c.folder + "/" + free_name).has_value(), c.inside) << free_name;
    }
  }
}

}  // namespace
}  // namespace zuvi::projects
