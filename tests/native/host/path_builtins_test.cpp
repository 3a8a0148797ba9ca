#include "host/path_builtins.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "test_home.hpp"

namespace zuvi::host::path_builtins {
namespace {

using nlohmann::json;

struct Case {
  std::string command;
  json args;
  json expected;             // the reply, when no error is expected
  std::string error_part{};  // non-empty: the call fails with a text containing this
};

void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    const auto result = invoke("plugin:path|" + c.command, c.args);
    ASSERT_TRUE(result.has_value()) << "not a path built-in";
    if (c.error_part.empty()) {
      ASSERT_TRUE(result->has_value()) << result->error();
      EXPECT_EQ(**result, c.expected);
    } else {
      ASSERT_FALSE(result->has_value()) << (*result)->dump();
      EXPECT_NE(result->error().find(c.error_part), std::string::npos) << result->error();
    }
  }
}

TEST(PathBuiltins, LexicalHelpers) {
  run({
      {"basename", {{"path", "/home/u/clip.mp4"}}, "clip.mp4"},
      {"basename", {{"path", "/home/u/folder//"}}, "folder"},
      {"basename", {{"path", "/"}}, "/"},
      {"basename", {{"path", "name"}}, "name"},
      {"basename", {{"path", ""}}, ""},
      {"basename", {{"path", "/a/clip.mp4"}, {"ext", ".mp4"}}, "clip"},
      {"basename", {{"path", "/a/.mp4"}, {"ext", ".mp4"}}, ".mp4"},  // never the whole name
      {"basename", {{"path", "/a/clip.mp4"}, {"ext", ".png"}}, "clip.mp4"},
      {"basename", {{"path", "/a/clip.mp4"}, {"ext", nullptr}}, "clip.mp4"},

      {"dirname", {{"path", "/home/u/clip.mp4"}}, "/home/u"},
      {"dirname", {{"path", "/home/u/folder/"}}, "/home/u"},
      {"dirname", {{"path", "/clip.mp4"}}, "/"},
      {"dirname", {{"path", "/"}}, "/"},
      {"dirname", {{"path", "clip.mp4"}}, "."},
      {"dirname", {{"path", "a//b"}}, "a"},
      {"dirname", {{"path", ""}}, "."},

      {"extname", {{"path", "/a/clip.MP4"}}, "MP4"},
      {"extname", {{"path", "/a/archive.tar.gz"}}, "gz"},
      {"extname", {{"path", "/a/.bashrc"}}, ""},
      {"extname", {{"path", "/a.d/noext"}}, ""},
      {"extname", {{"path", "/a/name."}}, ""},
      {"extname", {{"path", "/"}}, ""},

      {"is_absolute", {{"path", "/a"}}, true},
      {"is_absolute", {{"path", "a/b"}}, false},
      {"is_absolute", {{"path", "C:\\Users"}}, false},
      {"is_absolute", {{"path", ""}}, false},

      {"normalize", {{"path", "/a//b/./c/../d/"}}, "/a/b/d"},
      {"normalize", {{"path", "/../../x"}}, "/x"},
      {"normalize", {{"path", "a/../../b"}}, "../b"},
      {"normalize", {{"path", "./"}}, "."},
      {"normalize", {{"path", ""}}, "."},
      {"normalize", {{"path", "//"}}, "/"},

      {"join", {{"paths", {"/a", "b", "../c", "d.mp4"}}}, "/a/c/d.mp4"},
      {"join", {{"paths", {"a", "/abs", "x"}}}, "/abs/x"},
      {"join", {{"paths", {"a", "", "b/"}}}, "a/b"},
      {"join", {{"paths", json::array()}}, "."},
  });
}

TEST(PathBuiltins, ResolveStartsFromTheWorkingFolder) {
  std::array<char, PATH_MAX> cwd{};
  ASSERT_NE(::getcwd(cwd.data(), cwd.size()), nullptr);
  const std::string here = cwd.data();
  run({
      {"resolve", {{"paths", {"/a", "b/../c"}}}, "/a/c"},
      {"resolve", {{"paths", {"x", "y"}}}, (here == "/" ? "" : here) + "/x/y"},
      {"resolve", {{"paths", json::array()}}, here},
  });
}

TEST(PathBuiltins, ResolveDirectoryNamesTheKnownFolders) {
  test::TestHome user;
  test::write_file(user.config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  test::ScopedEnv env;
  env.set("TMPDIR", (user.root / "tmp").string());
  const std::string home = user.home.string();
  run({
      {"resolve_directory", {{"directory", "document"}}, home + "/Docs"},
      {"resolve_directory", {{"directory", "home"}}, home},
      {"resolve_directory", {{"directory", "config"}}, user.config.string()},
      {"resolve_directory", {{"directory", "data"}}, user.data.string()},
      {"resolve_directory", {{"directory", "cache"}}, user.cache.string()},
      {"resolve_directory", {{"directory", "temp"}}, (user.root / "tmp").string()},
      {"resolve_directory", {{"directory", "appConfig"}}, user.config.string() + "/studio.zuvi.desktop"},
      {"resolve_directory", {{"directory", "appData"}}, user.config.string() + "/studio.zuvi.desktop"},
      {"resolve_directory", {{"directory", "appLocalData"}}, user.data.string() + "/studio.zuvi.desktop"},
      {"resolve_directory", {{"directory", "appCache"}}, user.cache.string() + "/studio.zuvi.desktop"},
      {"resolve_directory", {{"directory", "document"}, {"path", "ZUVI Studio/Cache"}}, home + "/Docs/ZUVI Studio/Cache"},
      {"resolve_directory", {{"directory", "document"}, {"path", nullptr}}, home + "/Docs"},
      {"resolve_directory", {{"directory", "Documents"}}, nullptr, "Unknown directory: Documents"},
  });
}

TEST(PathBuiltins, BadArgumentsGiveClearErrors) {
  run({
      {"basename", json::object(), nullptr, "command plugin:path|basename missing required key path"},
      {"basename", {{"path", 3}}, nullptr, "invalid args `path` for command `plugin:path|basename`: invalid type: number"},
      {"basename", {{"path", "/a"}, {"ext", true}}, nullptr, "invalid args `ext`"},
      {"dirname", {{"path", nullptr}}, nullptr, "invalid type: null, expected a string"},
      {"join", {{"paths", "/a/b"}}, nullptr, "invalid args `paths` for command `plugin:path|join`"},
      {"join", {{"paths", {"/a", 1}}}, nullptr, "invalid type: number, expected a string"},
      {"resolve", json::array(), nullptr, "missing required key paths"},
      {"resolve_directory", {{"directory", 6}}, nullptr, "invalid args `directory`"},
      {"resolve_directory", {{"path", "x"}}, nullptr, "missing required key directory"},
  });
  EXPECT_FALSE(invoke("plugin:path|relative", json::object()).has_value());
  EXPECT_FALSE(invoke("plugin:window|minimize", json::object()).has_value());
}

TEST(PathBuiltins, FolderNamesThatAreNotUtf8AreRefused) {
  test::ScopedEnv env;
  env.set("TMPDIR", "/tmp/\xff\xfe");
  const auto result = resolve_directory({{"directory", "temp"}});
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().find("not valid UTF-8"), std::string::npos);
}

}  // namespace
}  // namespace zuvi::host::path_builtins
