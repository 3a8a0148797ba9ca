/*
 * Tests how files dragged in from the desktop become a message for the page. A URI list is first
 * reduced to local paths, the paths are then described by name and type, sizes are read from disk
 * in a separate step, and the result is written as JSON. A last test maps effect names to drop
 * effects. Only the size test needs real files.
 */
#include "host/desktop_drop_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace zuvi::host {
namespace {

namespace fs = std::filesystem;

TEST(DesktopDropFiles, TakesOnlyFilesOfThisMachine) {
  struct Case {
    std::string list;
    std::vector<std::string> paths;
    std::size_t refused;
  };
  // The refused number counts entries that give no usable local path; comment lines and an empty
  // list add nothing to it. An empty host, localhost and the machine's own name all count as
  // local.
  const Case cases[] = {
      {"file:///home/ana/still.png\r\n", {"/home/ana/still.png"}, 0},
      // Names are percent-decoded, as a file manager encodes them.
      {"file:///home/ana/poster%20frame.png\r\nfile:///tmp/%E7%B9%81.wav\r\n",
       {"/home/ana/poster frame.png", "/tmp/\xE7\xB9\x81.wav"},
       0},
      {"file://localhost/srv/a.mp4\r\nfile://studio-box/srv/b.mp4\r\n", {"/srv/a.mp4", "/srv/b.mp4"}, 0},
      // Comment lines are no entries; a list without a final line break still ends.
      {"# from the file manager\r\nfile:///a.png", {"/a.png"}, 0},
      {"https://example.test/remote.png\r\nfile://elsewhere.example/shared/far.png\r\nfile:///near.png\r\n",
       {"/near.png"},
       2},
      // A name that is no UTF-8 could travel in no command; nor a relative or broken URI.
      {"file:///tmp/%FF.png\r\nfile:relative.png\r\nnot a uri\r\n", {}, 3},
      {"", {}, 0},
  };
  for (const Case& c : cases) {
    // The second argument is the name of this machine, which is why the studio-box row is
    // accepted.
    const DraggedFiles files = local_files_of_uri_list(c.list, "studio-box");
    EXPECT_EQ(files.paths, c.paths) << c.list;
    EXPECT_EQ(files.refused, c.refused) << c.list;
  }
}

TEST(DesktopDropFiles, NamesAndTypesComeFromThePathsAlone) {
  // None of these paths has to exist. The type follows from the extension in either case, so .MP4
  // is video/mp4, and an unknown extension gives an empty type.
  const auto files = described_files({"/home/ana/poster frame.png", "/media/take.MP4", "/tmp/notes.unknownext", "/tmp/no-such/voice.wav"});
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].name, "poster frame.png");
  EXPECT_EQ(files[0].type, "image/png");
  EXPECT_EQ(files[1].name, "take.MP4");
  EXPECT_EQ(files[1].type, "video/mp4");
  EXPECT_EQ(files[2].type, "");
  EXPECT_EQ(files[3].name, "voice.wav");
  EXPECT_FALSE(files[3].type.empty());
  // Sizes stay unset until read_sizes is called, since describing a file does not look at the
  // disk.
  for (const DraggedFile& file : files) EXPECT_FALSE(file.size.has_value()) << file.path;
}

TEST(DesktopDropFiles, OnlyRegularFilesGetASize) {
  test::TempDir dir;
  const fs::path file = dir / "still.png";
  // The unnamed stream closes at the end of this statement, so all 12 bytes are written before the
  // size is read.
  std::ofstream(file) << "twelve bytes";
  fs::create_symlink(file, dir / "link.png");
  fs::create_symlink(dir / "missing.png", dir / "dangling.png");
  // Opening a pipe to read can block until someone writes to it, so a size must be found without
  // waiting on one.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0644), 0);
  fs::create_directory(dir / "folder.png");
  auto files = described_files({file.string(), (dir / "link.png").string(), (dir / "dangling.png").string(),
                                (dir / "pipe.png").string(), (dir / "folder.png").string(), (dir / "gone.png").string()});
  read_sizes(files);
  EXPECT_EQ(files[0].size, 12u);
  // The link is followed, so it reports the 12 bytes of its target and not its own length.
  EXPECT_EQ(files[1].size, 12u);
  // From index 2 on come the dangling link, the pipe, the folder and a path that was never
  // created; each keeps an unset size and stops no other entry.
  for (std::size_t i = 2; i < files.size(); ++i) EXPECT_FALSE(files[i].size.has_value()) << files[i].path;
}

TEST(DesktopDropFiles, TheMessageCarriesEveryFileAndThePointer) {
  std::vector<DraggedFile> files(2);
  files[0] = {"/tmp/a \"quoted\".png", "a \"quoted\".png", "image/png", 1234};
  files[1] = {"/tmp/pipe", "pipe", "", std::nullopt};
  // Parsing the message leaves key order and spacing free, and shows that the quotes in the file
  // name were escaped properly.
  const auto message = nlohmann::json::parse(desktop_drag_message(DragPhase::drop, 12.5, 40, files, 3));
  EXPECT_EQ(message["phase"], "drop");
  EXPECT_EQ(message["x"], 12.5);
  EXPECT_EQ(message["y"], 40);
  EXPECT_EQ(message["refused"], 3);
  ASSERT_EQ(message["files"].size(), 2u);
  EXPECT_EQ(message["files"][0]["path"], "/tmp/a \"quoted\".png");
  EXPECT_EQ(message["files"][0]["name"], "a \"quoted\".png");
  EXPECT_EQ(message["files"][0]["type"], "image/png");
  EXPECT_EQ(message["files"][0]["size"], 1234);
  // An unknown size is sent as null, so the page can tell it from an empty file of size 0.
  EXPECT_TRUE(message["files"][1]["size"].is_null());
  EXPECT_EQ(nlohmann::json::parse(desktop_drag_message(DragPhase::over, 0, 0, {}, 0))["phase"], "over");
  EXPECT_EQ(nlohmann::json::parse(desktop_drag_message(DragPhase::leave, 0, 0, {}, 0))["phase"], "leave");
}

TEST(DesktopDropFiles, EffectsTheSourceUnderstands) {
  EXPECT_EQ(drop_effect_of("copy"), DropEffect::copy);
  EXPECT_EQ(drop_effect_of("move"), DropEffect::move);
  EXPECT_EQ(drop_effect_of("link"), DropEffect::link);
  // Names must match exactly, including case, and whatever is not recognised falls back to none.
  for (const char* other : {"none", "", "COPY", "all", "copyMove"}) EXPECT_EQ(drop_effect_of(other), DropEffect::none) << other;
}

}  // namespace
}  // namespace zuvi::host
