// Media previews through the dispatcher: the allowed real path and the raw
// bytes, on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/dispatch_fixture.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs two dispatcher commands on real files in a temporary directory: one answers the path a
// preview may be shown under, the other the file's raw bytes. The fixture registers the project
// folder as a root before a test body runs. Both helpers turn a failed outcome into "error: " plus
// its message, so a test compares one string whichever way the call went. An accepted path also
// adds an entry to allowed_assets() while reading bytes adds none, so the checks on that list
// depend on which calls came before them.
class MediaPreviews : public DispatchFixture {
 protected:
  MediaPreviews() { roots_.insert(project_.string()); }

  std::string preview_path(const std::string& path) {
    auto outcome = call("resolve_media_preview_path", json{{"path", path}}.dump());
    // The path is answered as a JSON string and has to be parsed to lose its quotes, unlike the
    // bytes reply, whose data is used as it is.
    return outcome ? json::parse(outcome->data).get<std::string>() : "error: " + outcome.error();
  }
  std::string preview_bytes(const std::string& path) {
    auto outcome = call("read_media_preview_bytes", json{{"path", path}}.dump());
    if (!outcome) return "error: " + outcome.error();
    EXPECT_EQ(outcome->kind, zuvi::CommandReply::Kind::bytes);
    return outcome->data;
  }
  TempDir dir_;
  // Must stay declared after dir_, because members are initialized in declaration order and this
  // one is built from it.
  fs::path project_ = dir_ / "Trip";
};

TEST_F(MediaPreviews, APictureIsAllowedUnderItsRealPath) {
  write_file(project_ / "outputs" / "cat.png", "png bytes");
  const std::string real = (project_ / "outputs" / "cat.png").string();
  EXPECT_EQ(preview_path("project|" + project_.string() + "|outputs/cat.png"), real);
  EXPECT_EQ(preview_path(" " + real + " "), real);
  EXPECT_EQ(preview_path((project_ / "outputs" / "." / "cat.png").string()), real);
  // Entries are not merged: three accepted spellings of one file leave the same real path three
  // times.
  EXPECT_EQ(allowed_assets(), (std::vector<std::string>{real, real, real}));
  EXPECT_EQ(preview_bytes("project|" + project_.string() + "|outputs/cat.png"), "png bytes");
  EXPECT_EQ(allowed_assets().size(), 3u);

  // A link is allowed under its target, never under its own name.
  fs::create_symlink(project_ / "outputs", dir_ / "linked");
  fs::create_symlink(project_ / "outputs" / "cat.png", dir_ / "cat-link.png");
  EXPECT_EQ(preview_path((dir_ / "linked" / "cat.png").string()), real);
  EXPECT_EQ(preview_path((dir_ / "cat-link.png").string()), real);
  EXPECT_EQ(allowed_assets().back(), real);
  // Three entries from the direct paths plus one for each of the two links; the bytes call in
  // between added nothing.
  EXPECT_EQ(allowed_assets().size(), 5u);
}

TEST_F(MediaPreviews, RefusalsAnswerTheResolverOrTheKindAndAllowNothing) {
  write_file(project_ / "Trip.zvw", "{}");
  write_file(project_ / "outputs" / "data.json", "{\"a\":1}");
  write_file(project_ / "outputs" / "empty.txt", "");
  // A directory with a picture's extension, so the refusal has to come from its being no file and
  // not from its name.
  fs::create_directories(project_ / "outputs" / "folder.png");
  const std::string folder = (project_ / "outputs" / "folder.png").string();
  const std::string missing = (project_ / "outputs" / "gone.png").string();
  // The two commands can differ on one path: data.json is refused as a preview, yet its bytes are
  // read.
  struct Case {
    std::string path;
    std::string preview;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {folder, "error: Media path '" + folder + "' is not a file.", "error: Media path '" + folder + "' is not a file."},
      {missing, "error: Media file '" + missing + "' does not exist.",
       "error: Media file '" + missing + "' does not exist."},
      {(project_ / "outputs" / "data.json").string(), "error: Unsupported local media preview file type.",
       "{\"a\":1}"},
      {(project_ / "Trip.zvw").string(), "error: Unsupported local media preview file type.", "{}"},
      {(project_ / "outputs" / "empty.txt").string(), (project_ / "outputs" / "empty.txt").string(), ""},
      {"outputs/cat.png", "error: Media path must be absolute or project-scoped.",
       "error: Media path must be absolute or project-scoped."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(preview_path(c.path), c.preview) << c.path;
    EXPECT_EQ(preview_bytes(c.path), c.bytes) << c.path;
  }
  // Of the six cases only the empty text file passes as a preview, so it is the single entry; an
  // empty file is no error for either command.
  EXPECT_EQ(allowed_assets(), (std::vector<std::string>{(project_ / "outputs" / "empty.txt").string()}));
}

TEST_F(MediaPreviews, HostilePathsAreRefusedWithoutBlocking) {
  // The file the climbing paths lead to really exists, so they cannot be refused merely because
  // nothing is there.
  write_file(dir_ / "secret.png", "outside");
  fs::create_directories(project_ / "outputs");
  // Opening a pipe for reading waits until a writer appears, and none does here, so a plain open
  // would hang the test.
  ASSERT_EQ(::mkfifo((project_ / "outputs" / "pipe.mp4").c_str(), 0644), 0);
  // Reading this target would not reach an end, although the link itself looks like a picture.
  fs::create_symlink("/dev/zero", project_ / "outputs" / "zero.png");
  const std::string scoped = "project|" + project_.string() + "|";
  // The last path is given its length, 12, because the zero byte inside it would otherwise end the
  // string after "/tmp/a": 6 characters, the zero byte, then 5 more.
  for (const std::string& path :
       {scoped + "../secret.png", scoped + "outputs/../../secret.png", (project_ / "outputs" / "pipe.mp4").string(),
        (project_ / "outputs" / "zero.png").string(), scoped + std::string(5000, 'a') + ".png",
        std::string("/tmp/a\0b.png", 12)}) {
    EXPECT_TRUE(preview_path(path).starts_with("error: ")) << path;
    EXPECT_TRUE(preview_bytes(path).starts_with("error: ")) << path;
  }
  EXPECT_TRUE(allowed_assets().empty());
}

TEST_F(MediaPreviews, AScopeThatRefusesIsReported) {
  write_file(project_ / "outputs" / "cat.png", "c");
  // The picture itself is acceptable, so the error must come from this callback, and its text has
  // to reach the caller behind the command's own prefix.
  services_.allow_asset_file = [](const std::string&) -> std::expected<void, std::string> {
    return std::unexpected("scope is closed");
  };
  EXPECT_EQ(preview_path((project_ / "outputs" / "cat.png").string()),
            "error: Failed to allow local media preview: scope is closed");
}

}  // namespace
}  // namespace zuvi::test
