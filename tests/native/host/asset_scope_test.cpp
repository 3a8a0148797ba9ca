/*
 * Checks how paths are brought to canonical form and how a scope of folders and single files
 * decides which of them may be used. Folders and files are resolved through links when they enter
 * the scope, while a path being asked about has to be canonical already. The tests build real
 * folders and links in a temporary directory, then ask about paths that often do not exist.
 * Together they fix the order of the rules: a denied folder beats a file entry, and a file entry
 * beats the rule on hidden names.
 */
#include "host/asset_scope.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace zuvi::host {
namespace {

namespace fs = std::filesystem;

TEST(CanonicalWithMissingTail, ResolvesTheExistingPartAndKeepsTheRest) {
  test::TempDir dir;
  fs::create_directories(dir / "real" / "sub");
  fs::create_symlink(dir / "real", dir / "link");
  test::write_file(dir / "real" / "file", "x");
  // Expected paths start from the temporary directory as it is named, so they hold only while that
  // name contains no link itself.
  const std::string real = (dir / "real").string();
  struct Case {
    std::string input;
    std::string expected;  // empty: fails
  };
  // In the second case `link` resolves to `real`, `missing` does not exist, and so
  // `missing/deeper.mp4` is appended unchanged. A ".." is followed through existing folders, but
  // fails below a missing one, where nothing on disk can say what it leads to.
  const std::vector<Case> cases = {
      {(dir / "link" / "sub").string(), real + "/sub"},
      {(dir / "link" / "missing" / "deeper.mp4").string(), real + "/missing/deeper.mp4"},
      {(dir / "link").string() + "//sub/./", real + "/sub"},
      {(dir / "link" / "sub" / ".." / "file").string(), real + "/file"},
      {(dir / "link" / "missing" / ".." / "file").string(), ""},  // ".." below a missing folder
      {(dir / "real" / "file" / "below").string(), ""},            // a file is no folder
      {"relative/path", ""},
      {"", ""},
      {"/", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto result = canonical_with_missing_tail(c.input);
    if (c.expected.empty()) {
      EXPECT_FALSE(result.has_value());
    } else {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(*result, c.expected);
    }
  }
}

// The match has to end at a separator: `media` covers `media/a.png` but not `mediax/a.png`, though
// both begin with the same text. None of these files is created, so the answer does not depend on
// the file existing.
TEST(AssetScope, FoldersMatchWholeComponentsOnly) {
  test::TempDir dir;
  fs::create_directories(dir / "media");
  AssetScope scope({dir / "media"});
  const std::string media = (dir / "media").string();
  EXPECT_TRUE(scope.allows(media + "/a.png"));
  // Hidden names pass here because this scope was built without a HiddenEntries rule.
  EXPECT_TRUE(scope.allows(media + "/.hidden/deep/a.png"));
  EXPECT_FALSE(scope.allows(media));           // the folder itself is no file in it
  EXPECT_FALSE(scope.allows(media + "/"));
  EXPECT_FALSE(scope.allows(media + "x/a.png"));  // a sibling sharing the prefix
  EXPECT_FALSE(scope.allows(dir.path().string() + "/a.png"));
}

TEST(AssetScope, FoldersAreCanonicalisedOnceIncludingOnesNotCreatedYet) {
  test::TempDir dir;
  fs::create_directories(dir / "target");
  fs::create_symlink(dir / "target", dir / "via-link");
  // Named through a link, and with a part that does not exist yet.
  AssetScope scope({dir / "via-link" / "later"});
  ASSERT_EQ(scope.folders().size(), 1u);
  // The link is resolved at construction and the missing `later` kept as written, so the entry is
  // already right when the folder is created below.
  EXPECT_EQ(scope.folders()[0], (dir / "target" / "later").string());
  fs::create_directories(dir / "target" / "later");
  EXPECT_TRUE(scope.allows((dir / "target" / "later" / "clip.mp4").string()));
  // The same file named through the link is refused: callers have to canonicalise a path before
  // asking.
  EXPECT_FALSE(scope.allows((dir / "via-link" / "later" / "clip.mp4").string()));  // not canonical
}

TEST(AssetScope, DeniedFoldersWin) {
  test::TempDir dir;
  fs::create_directories(dir / "home" / "private");
  AssetScope scope({dir / "home"}, {dir / "home" / "private"});
  EXPECT_TRUE(scope.allows((dir / "home" / "a.png").string()));
  EXPECT_FALSE(scope.allows((dir / "home" / "private" / "a.png").string()));
  test::write_file(dir / "home" / "private" / "b.png", "b");
  // Entering the file succeeds, yet the denied folder still decides, so success from allow_file
  // does not promise that allows() will say yes.
  ASSERT_TRUE(scope.allow_file(dir / "home" / "private" / "b.png").has_value());
  EXPECT_FALSE(scope.allows((dir / "home" / "private" / "b.png").string()));
}

// Only the name directly below the rule's folder is judged: `.ssh` and `.a.png` are refused, while
// `Documents/.hidden` passes. The exception is resolved through its link to `.config/own`, and
// opens that folder without opening the rest of `.config`.
TEST(AssetScope, HiddenEntriesAreRefusedExceptTheOwnFolders) {
  test::TempDir dir;
  const fs::path home = dir / "home";
  fs::create_directories(home / ".config" / "own");
  fs::create_symlink(home / ".config", dir / "config-link");
  // The exception named through a link, as an environment variable may name it.
  AssetScope scope({home}, {}, HiddenEntries{home, {dir / "config-link" / "own"}});
  const std::string h = home.string();
  EXPECT_FALSE(scope.allows(h + "/.ssh/id_ed25519"));
  EXPECT_FALSE(scope.allows(h + "/.config/other/a.png"));
  EXPECT_FALSE(scope.allows(h + "/.a.png"));
  EXPECT_FALSE(scope.allows(h + "/.config/ownx/a.png"));  // a sibling sharing the prefix
  EXPECT_TRUE(scope.allows(h + "/.config/own/a.png"));
  EXPECT_TRUE(scope.allows(h + "/Documents/.hidden/a.png"));
  EXPECT_TRUE(scope.allows(h + "/a.png"));
  // Only below the folder the rule names.
  AssetScope wider({dir.path()}, {}, HiddenEntries{home, {}});
  EXPECT_TRUE(wider.allows((dir / ".elsewhere" / "a.png").string()));
  EXPECT_FALSE(wider.allows(h + "/.ssh/a.png"));

  test::write_file(home / ".ssh" / "picked.png", "p");
  // Unlike a denied folder, the hidden rule gives way to a file entered by name, and for that file
  // alone: its neighbour stays refused.
  ASSERT_TRUE(scope.allow_file(home / ".ssh" / "picked.png").has_value());
  EXPECT_TRUE(scope.allows(h + "/.ssh/picked.png"));
  EXPECT_FALSE(scope.allows(h + "/.ssh/other.png"));
}

TEST(AssetScope, AllowFileAddsExactlyOneCanonicalFile) {
  test::TempDir dir;
  test::write_file(dir / "files" / "a.mp4", "a");
  test::write_file(dir / "files" / "b.mp4", "b");
  fs::create_symlink(dir / "files", dir / "alias");
  // Starts with no folders, so whatever is allowed below comes from allow_file.
  AssetScope scope({});

  const auto entry = scope.allow_file(dir / "alias" / "a.mp4");
  ASSERT_TRUE(entry.has_value()) << entry.error();
  // The returned entry is the resolved path, `files/a.mp4` for `alias/a.mp4`, and is the form to
  // pass to allows().
  EXPECT_EQ(*entry, (dir / "files" / "a.mp4").string());
  EXPECT_TRUE(scope.allows(*entry));
  EXPECT_FALSE(scope.allows((dir / "files" / "b.mp4").string()));
  EXPECT_FALSE(scope.allows((dir / "files").string()));
  // Again: harmless, same entry.
  EXPECT_EQ(scope.allow_file(dir / "files" / "a.mp4").value_or(""), *entry);

  // A file that appears later is entered under its canonical parent.
  const auto later = scope.allow_file(dir / "alias" / "later.png");
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(*later, (dir / "files" / "later.png").string());
}

TEST(AssetScope, AllowFileRefusesWhatCannotBeAFileEntry) {
  test::TempDir dir;
  fs::create_directories(dir / "folder");
  test::write_file(dir / "plain", "x");
  AssetScope scope({});
  const auto folder = scope.allow_file(dir / "folder");
  ASSERT_FALSE(folder.has_value());
  // Error 21 is EISDIR. Only the number is matched, which leaves the words before it free to
  // change.
  EXPECT_NE(folder.error().find("(os error 21)"), std::string::npos) << folder.error();
  // A refused folder leaves nothing behind that would open the files in it.
  EXPECT_FALSE(scope.allows((dir / "folder" / "x.png").string()));

  const auto below_file = scope.allow_file(dir / "plain" / "x.png");
  ASSERT_FALSE(below_file.has_value());
  // Error 20 is ENOTDIR: `plain` is a file, so nothing can lie below it. This differs from a file
  // that is merely missing from a real folder, which is accepted.
  EXPECT_NE(below_file.error().find("(os error 20)"), std::string::npos) << below_file.error();

  EXPECT_FALSE(scope.allow_file("relative.png").has_value());
}

}  // namespace
}  // namespace zuvi::host
