/*
 * Checks how known folders are derived from environment variables, from the `user-dirs.dirs` file
 * and, without HOME, from the account itself. Each test changes the process environment through a
 * `ScopedEnv`, which puts it back at the end, so the tests do not depend on their order. The
 * lookups follow changes made between two calls within one test, so a result remembered from an
 * earlier call would fail here.
 */
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "test_home.hpp"

namespace zuvi::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

// Folds a failure into the text, so a comparison that fails prints the error in place of the path.
std::string folder(KnownFolder which) {
  auto path = known_folder(which);
  return path ? path->string() : "error: " + path.error();
}

TEST(KnownFolders, XdgVariablesOrTheirDefaults) {
  test::TempDir dir;
  const std::string home = (dir / "home").string();
  ScopedEnv env;
  env.set("HOME", home);
  // The three variables are unusable in three different ways, unset, empty and relative, and each
  // must lead to the default below HOME.
  env.unset("XDG_CONFIG_HOME");
  env.set("XDG_DATA_HOME", "");
  env.set("XDG_CACHE_HOME", "relative/cache");  // relative values are ignored
  EXPECT_EQ(folder(KnownFolder::home), home);
  EXPECT_EQ(folder(KnownFolder::config), home + "/.config");
  EXPECT_EQ(folder(KnownFolder::data), home + "/.local/share");
  EXPECT_EQ(folder(KnownFolder::cache), home + "/.cache");
  EXPECT_EQ(folder(KnownFolder::app_config), home + "/.config/studio.zuvi.desktop");
  EXPECT_EQ(folder(KnownFolder::app_data), home + "/.local/share/studio.zuvi.desktop");
  EXPECT_EQ(folder(KnownFolder::app_cache), home + "/.cache/studio.zuvi.desktop");
  // `app_data_dir` lies below the config folder, unlike `KnownFolder::app_data`, which lies below
  // the data folder.
  EXPECT_EQ(app_data_dir().value_or(""), home + "/.config/studio.zuvi.desktop");

  // Absolute values replace the defaults completely; HOME is still set but no longer plays a part
  // in these folders.
  env.set("XDG_CONFIG_HOME", "/elsewhere/config");
  env.set("XDG_DATA_HOME", "/elsewhere/data");
  env.set("XDG_CACHE_HOME", "/elsewhere/cache");
  EXPECT_EQ(folder(KnownFolder::app_config), "/elsewhere/config/studio.zuvi.desktop");
  EXPECT_EQ(folder(KnownFolder::app_data), "/elsewhere/data/studio.zuvi.desktop");
  EXPECT_EQ(folder(KnownFolder::data), "/elsewhere/data");
  EXPECT_EQ(folder(KnownFolder::app_cache), "/elsewhere/cache/studio.zuvi.desktop");
}

TEST(KnownFolders, DocumentsFromUserDirsFile) {
  test::TempDir dir;
  const std::string home = (dir / "home").string();
  ScopedEnv env;
  env.set("HOME", home);
  env.set("XDG_CONFIG_HOME", (dir / "config").string());
  // No file: the default.
  EXPECT_EQ(documents_dir().value_or(""), home + "/Documents");

  struct Case {
    std::string file;
    std::string expected;
  };
  // A value counts only if it is quoted to its end and is absolute once `$HOME` is replaced;
  // otherwise the default holds. Of two assignments the last one wins, and surplus slashes go:
  // "$HOME/" gives HOME itself and "$HOME//Papers" gives HOME/Papers.
  const std::vector<Case> cases = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home + "/Dokumente"},
      {"# written by hand\n  XDG_DOCUMENTS_DIR=\"/data/docs\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n", "/data/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", home + "/My \"Docs\""},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home},
      {"XDG_DOCUMENTS_DIR=\"$HOME//Papers\"\n", home + "/Papers"},
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", home + "/Documents"},   // meaningless: default
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", home + "/Documents"},     // not the variable HOME
      {"XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", home + "/B"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n", home + "/Documents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test::write_file(dir / "config" / "user-dirs.dirs", c.file);
    EXPECT_EQ(documents_dir().value_or(""), c.expected);
  }
  // The file names only the download folder, so pictures must fall back by itself although the
  // file was read.
  test::write_file(dir / "config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
  EXPECT_EQ(folder(KnownFolder::downloads), home + "/Incoming");
  EXPECT_EQ(folder(KnownFolder::pictures), home + "/Pictures");

  // A FIFO nobody writes to would hold the reader (the main loop) for good:
  // it is never read, and the defaults hold.
  fs::remove(dir / "config" / "user-dirs.dirs");
  // `mkfifo` fails if the name exists, which is why the regular file is removed first.
  ASSERT_EQ(::mkfifo((dir / "config" / "user-dirs.dirs").c_str(), 0600), 0);
  EXPECT_EQ(documents_dir().value_or(""), home + "/Documents");
}

TEST(KnownFolders, TempFolder) {
  ScopedEnv env;
  env.set("TMPDIR", "/var/tmp/mine");
  EXPECT_EQ(temp_dir(), fs::path("/var/tmp/mine"));
  // An empty TMPDIR counts as unset, not as a path.
  env.set("TMPDIR", "");
  EXPECT_EQ(temp_dir(), fs::path("/tmp"));
  env.unset("TMPDIR");
  EXPECT_EQ(folder(KnownFolder::temp), "/tmp");
}

TEST(KnownFolders, WithoutHomeTheAccountsFolderIsUsed) {
  ScopedEnv env;
  env.unset("HOME");
  // With this variable gone too, the config folder can only come from the home folder that was
  // looked up.
  env.unset("XDG_CONFIG_HOME");
  // The password database knows the running account's folder.
  const auto home = known_folder(KnownFolder::home);
  // Must stop the test on failure, since the lines below dereference `home`.
  ASSERT_TRUE(home.has_value()) << home.error();
  EXPECT_TRUE(home->is_absolute());
  EXPECT_EQ(folder(KnownFolder::config), (*home / ".config").string());
}

}  // namespace
}  // namespace zuvi::platform
