/*
 * Sends path commands with JSON bodies through the builtin fixture and compares the reply text.
 * The lexical helpers are judged on path text alone, `resolve` also depends on the working folder,
 * and `resolve_directory` depends on the environment and the user's folder file. Those inputs are
 * set up before `run` works through a table of cases.
 */
#include "host/path_builtins.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "builtin_fixture.hpp"
#include "core/json_writer.hpp"
#include "test_home.hpp"

namespace zuvi::host::path_builtins {
namespace {

// `command` leaves out the "plugin:path|" prefix, which `run` adds. `reply` is the exact text, so
// a string result includes its JSON quotes, while a failure is plain text starting with "error: ".
struct Case {
  std::string command;
  std::string args;  // the JSON body the page sends
  std::string reply;
};

class PathBuiltins : public test::BuiltinFixture {
 protected:
  // A mismatch does not end the loop; the trace names the command and arguments of the case that
  // failed.
  void run(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.command + " " + c.args);
      EXPECT_EQ(text_of("plugin:path|" + c.command, c.args), c.reply);
    }
  }
};

// Expected paths known only at run time go through the JSON writer, so characters that need
// escaping do not break the comparison.
std::string quoted(const std::string& text) { return core::JsonWriter().string(text).take(); }

// None of these paths is created first. Joining "/a", "b", "../c" and "d.mp4" gives
// "/a/b/../c/d.mp4", where ".." removes "b" and leaves "/a/c/d.mp4"; an absolute part discards
// what came before it. A ".." at the root is dropped, but in a relative path it stays once nothing
// is left to remove, so "a/../../b" becomes "../b".
TEST_F(PathBuiltins, LexicalHelpers) {
  run({
      {"basename", R"({"path":"/home/u/clip.mp4"})", R"("clip.mp4")"},
      {"basename", R"({"path":"/home/u/folder//"})", R"("folder")"},
      {"basename", R"({"path":"/"})", R"("/")"},
      {"basename", R"({"path":"name"})", R"("name")"},
      {"basename", R"({"path":""})", R"("")"},
      {"basename", R"({"path":"/a/clip.mp4","ext":".mp4"})", R"("clip")"},
      {"basename", R"({"path":"/a/.mp4","ext":".mp4"})", R"(".mp4")"},  // never the whole name
      {"basename", R"({"path":"/a/clip.mp4","ext":".png"})", R"("clip.mp4")"},
      {"basename", R"({"path":"/a/clip.mp4","ext":null})", R"("clip.mp4")"},

      {"dirname", R"({"path":"/home/u/clip.mp4"})", R"("/home/u")"},
      {"dirname", R"({"path":"/home/u/folder/"})", R"("/home/u")"},
      {"dirname", R"({"path":"/clip.mp4"})", R"("/")"},
      {"dirname", R"({"path":"/"})", R"("/")"},
      {"dirname", R"({"path":"clip.mp4"})", R"(".")"},
      {"dirname", R"({"path":"a//b"})", R"("a")"},
      {"dirname", R"({"path":""})", R"(".")"},

      {"extname", R"({"path":"/a/clip.MP4"})", R"("MP4")"},
      {"extname", R"({"path":"/a/archive.tar.gz"})", R"("gz")"},
      {"extname", R"({"path":"/a/.bashrc"})", R"("")"},
      {"extname", R"({"path":"/a.d/noext"})", R"("")"},
      {"extname", R"({"path":"/a/name."})", R"("")"},
      {"extname", R"({"path":"/"})", R"("")"},

      {"is_absolute", R"({"path":"/a"})", "true"},
      {"is_absolute", R"({"path":"a/b"})", "false"},
      {"is_absolute", R"({"path":"C:\\Users"})", "false"},
      {"is_absolute", R"({"path":""})", "false"},

      {"normalize", R"({"path":"/a//b/./c/../d/"})", R"("/a/b/d")"},
      {"normalize", R"({"path":"/../../x"})", R"("/x")"},
      {"normalize", R"({"path":"a/../../b"})", R"("../b")"},
      {"normalize", R"({"path":"./"})", R"(".")"},
      {"normalize", R"({"path":""})", R"(".")"},
      {"normalize", R"({"path":"//"})", R"("/")"},

      {"join", R"({"paths":["/a","b","../c","d.mp4"]})", R"("/a/c/d.mp4")"},
      {"join", R"({"paths":["a","/abs","x"]})", R"("/abs/x")"},
      {"join", R"({"paths":["a","","b/"]})", R"("a/b")"},
      {"join", R"({"paths":[]})", R"(".")"},
  });
}

TEST_F(PathBuiltins, ResolveStartsFromTheWorkingFolder) {
  std::array<char, PATH_MAX> cwd{};
  ASSERT_NE(::getcwd(cwd.data(), cwd.size()), nullptr);
  const std::string here = cwd.data();
  // When the tests run in "/", `here` is replaced by nothing, because "/" + "/x/y" would expect a
  // doubled slash.
  run({
      {"resolve", R"({"paths":["/a","b/../c"]})", R"("/a/c")"},
      {"resolve", R"({"paths":["x","y"]})", quoted((here == "/" ? "" : here) + "/x/y")},
      {"resolve", R"({"paths":[]})", quoted(here)},
  });
}

TEST_F(PathBuiltins, ResolveDirectoryNamesTheKnownFolders) {
  test::TestHome user;
  test::write_file(user.config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  // `TestHome` does not cover TMPDIR, so a second `ScopedEnv` sets it and restores it.
  test::ScopedEnv env;
  env.set("TMPDIR", (user.root / "tmp").string());
  const std::string home = user.home.string();
  const auto folder = [](const std::string& name) { return R"({"directory":")" + name + R"("})"; };
  // "appConfig" and "appData" both lie below the config folder; only "appLocalData" uses the data
  // folder. A `path` is appended to the folder found, null counts as no path, and an unlisted name
  // such as "Documents" is an error and gets no default.
  run({
      {"resolve_directory", folder("document"), quoted(home + "/Docs")},
      {"resolve_directory", folder("home"), quoted(home)},
      {"resolve_directory", folder("config"), quoted(user.config.string())},
      {"resolve_directory", folder("data"), quoted(user.data.string())},
      {"resolve_directory", folder("cache"), quoted(user.cache.string())},
      {"resolve_directory", folder("temp"), quoted((user.root / "tmp").string())},
      {"resolve_directory", folder("appConfig"), quoted(user.config.string() + "/studio.zuvi.desktop")},
      {"resolve_directory", folder("appData"), quoted(user.config.string() + "/studio.zuvi.desktop")},
      {"resolve_directory", folder("appLocalData"), quoted(user.data.string() + "/studio.zuvi.desktop")},
      {"resolve_directory", folder("appCache"), quoted(user.cache.string() + "/studio.zuvi.desktop")},
      {"resolve_directory", R"({"directory":"document","path":"ZUVI Studio/Cache"})",
       quoted(home + "/Docs/ZUVI Studio/Cache")},
      {"resolve_directory", R"({"directory":"document","path":null})", quoted(home + "/Docs")},
      {"resolve_directory", folder("Documents"), "error: Unknown directory: Documents"},
  });
}

TEST_F(PathBuiltins, FolderNamesThatAreNotUtf8AreRefused) {
  test::ScopedEnv env;
  // Neither 0xff nor 0xfe can occur in UTF-8, and a JSON reply has to be valid text. The command
  // therefore fails, and its message shows U+FFFD once for each of the two bytes.
  env.set("TMPDIR", "/tmp/\xff\xfe");
  EXPECT_EQ(text_of("plugin:path|resolve_directory", R"({"directory":"temp"})"),
            "error: Path is not valid UTF-8: \"/tmp/\uFFFD\uFFFD\"");
}

}  // namespace
}  // namespace zuvi::host::path_builtins
