// The output file commands through the dispatcher, as the page calls them,
// on real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/url.hpp"
#include "outputs/output_files.hpp"
#include "platform/files.hpp"
#include "projects/child_process.hpp"
#include "shell/dispatch_fixture.hpp"
#include "support/device_node.hpp"
#include "support/opener_recorder.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test gets its own temporary folder with an empty Trip/outputs. No workflow file is made, so
// these commands are shown to work on plain paths without one. Tests that check a refusal compare
// the full error text, and many then list the folders to show that nothing was left behind or
// removed.
class OutputFiles : public DispatchFixture {
 protected:
  OutputFiles() { fs::create_directories(outputs()); }

  fs::path outputs() const { return dir_.path() / "Trip" / "outputs"; }

  // The reply's JSON of a call that must succeed.
  json run(const std::string& command, const json& arguments) {
    // Arguments go in as JSON text, and the reply's data comes back as JSON text.
    auto outcome = call(command, arguments.dump());
    if (!outcome) {
      // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
      // and a null is returned, which the caller's comparison then reports as well.
      ADD_FAILURE() << command << ": " << outcome.error();
      return nullptr;
    }
    return json::parse(outcome->data);
  }
  // A file read as it crosses to the page: the raw bytes, a line feed and the
  // record's other members as one line of JSON. The record with `bytes`
  // filled back in, as the bridge rebuilds it.
  json read_file_reply(const std::string& path) {
    auto outcome = call("read_output_file", json{{"path", path}}.dump());
    if (!outcome) {
      ADD_FAILURE() << outcome.error();
      return nullptr;
    }
    EXPECT_EQ(outcome->kind, zuvi::CommandReply::Kind::bytes);
    // The last line feed is the separator. JSON on one line writes a line feed inside a string as
    // an escape, so the record holds no raw one, while the content in front may hold many.
    const std::size_t split = outcome->data.rfind('\n');
    if (split == std::string::npos) {
      ADD_FAILURE() << "no record in the reply";
      return nullptr;
    }
    json record = json::parse(outcome->data.substr(split + 1));
    // Counted before `bytes` is added: the three members are name, contentType and sizeBytes.
    EXPECT_EQ(record.size(), 3u) << record.dump();
    // These bytes need not be UTF-8, and dump would throw on them, so a filled record should be
    // compared member by member and not printed.
    record["bytes"] = outcome->data.substr(0, split);
    return record;
  }
  // The error text, or "ok: " and the reply.
  std::string error_of(const std::string& command, const json& arguments) {
    auto outcome = call(command, arguments.dump());
    return outcome ? "ok: " + outcome->data : outcome.error();
  }

  // The form in which OpenerRecorder's entries name a path, after the word open or reveal.
  static std::string uri_of(const fs::path& path) { return "file://" + core::percent_encode_path(path.string()); }

  TempDir dir_;
};

// The type follows from the ending alone, whatever its case, and an unknown or missing ending
// gives application/octet-stream. The content is not looked at: one letter is enough for
// video/mp4.
TEST_F(OutputFiles, ReadAnswersEveryByteWithTheNameAndContentType) {
  std::string binary;
  // All 256 byte values, zero and line feed among them, so a reply that passed through text
  // handling would show a difference.
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
  struct Case {
    std::string name;
    std::string content;
    std::string content_type;
  };
  const std::vector<Case> cases = {
      {"Photo.JPEG", binary, "image/jpeg"},
      {"clip.M4V", "v", "video/mp4"},
      {"scan.tiff", "t", "application/octet-stream"},
      {"notes.txt", "n", "application/octet-stream"},
      {"README", "r", "application/octet-stream"},
      {"empty.png", "", "image/png"},
      // Line feeds and a record-like tail in the content do not confuse the frame.
      {"peaks.json", "{\"peaks\":[0.5]}\n{\"name\":\"x\"}\n", "application/octet-stream"},
      {"caf\xC3\xA9 \xE6\xB5\x81.wav", "w", "audio/wav"},
  };
  for (const Case& c : cases) {
    write_file(outputs() / c.name, c.content);
    // Blanks in front and a line feed behind the path are trimmed. For empty.png the reply starts
    // with the separator itself, so the split is at 0 and `bytes` is empty.
    const json reply = read_file_reply("  " + (outputs() / c.name).string() + "\n");
    ASSERT_TRUE(reply.is_object()) << reply.dump();
    EXPECT_EQ(reply["name"], c.name);
    EXPECT_EQ(reply["contentType"], c.content_type);
    EXPECT_EQ(reply["sizeBytes"], c.content.size());
    EXPECT_EQ(reply["bytes"].get<std::string>(), c.content) << c.name;
  }
  // A name that is not UTF-8 (only a caller on this side can name one) gets a neutral name.
  write_file(outputs() / "bad\xFF.png", "b");
  // Called directly, because such a path cannot be put into JSON arguments: dump would throw. The
  // type still follows from the ending; only the name is replaced.
  const auto bad = outputs::read_output_file(roots_, (outputs() / "bad\xFF.png").string());
  ASSERT_TRUE(bad.has_value()) << bad.error();
  EXPECT_EQ(bad->name, "output-media");
  EXPECT_EQ(bad->content_type, "image/png");
}

// A folder may be opened and revealed, but not read, deleted or copied, and each refusal has its
// own words.
TEST_F(OutputFiles, PathChecksComeFirstAndFoldersAreNoOutputFiles) {
  const fs::path folder = outputs() / "exports";
  fs::create_directories(folder);
  write_file(outputs() / "a.png", "a");
  const std::string missing = (outputs() / "gone.png").string();
  const std::string folder_text = folder.string();
  // Has to live through the whole loop, since the two calls on the folder succeed and their
  // openings are collected here.
  OpenerRecorder recorder;
  struct Case {
    std::string command;
    json arguments;
    std::string answer;
  };
  // The order of the checks shows where two things are wrong at once: a missing source with a
  // relative target reports the source. A path of blanks counts as empty after trimming. The
  // `project|` form is not accepted as a copy target, though the message of
  // resolve_media_file_path mentions project-scoped paths.
  const std::vector<Case> cases = {
      {"read_output_file", {{"path", folder_text}}, "Only output files can be read here."},
      {"delete_output_file", {{"path", folder_text}}, "Only output files can be deleted here."},
      {"copy_output_file", {{"sourcePath", folder_text}, {"targetPath", (dir_ / "copy").string()}},
       "Only files can be saved from Outputs."},
      {"open_output_file", {{"path", folder_text}}, "ok: null"},
      {"reveal_output_file", {{"path", folder_text}}, "ok: null"},
      {"read_output_file", {{"path", " " + missing}}, "Output file '" + missing + "' does not exist."},
      {"open_output_file", {{"path", missing}}, "Output file '" + missing + "' does not exist."},
      {"reveal_output_file", {{"path", missing}}, "Output file '" + missing + "' does not exist."},
      {"delete_output_file", {{"path", missing}}, "Output file '" + missing + "' does not exist."},
      {"copy_output_file", {{"sourcePath", missing}, {"targetPath", "relative"}},
       "Output file '" + missing + "' does not exist."},
      {"read_output_file", {{"path", "Trip/outputs/a.png"}}, "Output path must be absolute."},
      {"read_output_file", {{"path", " \t"}}, "Output path is empty."},
      {"read_output_file", {{"path", "/"}}, "Output path must include a file name."},
      {"copy_output_file", {{"sourcePath", (outputs() / "a.png").string()}, {"targetPath", "copy.png"}},
       "Output path must be absolute."},
      {"copy_output_file",
       {{"sourcePath", (outputs() / "a.png").string()}, {"targetPath", "project|" + dir_.path().string() + "|b.png"}},
       "Output path must be absolute."},
      {"copy_output_file", {{"sourcePath", (outputs() / "a.png").string()}, {"targetPath", dir_.path().string() + "/.."}},
       "Output path must include a file name."},
      {"resolve_media_file_path", {{"path", folder_text}}, "Media path '" + folder_text + "' is not a file."},
      {"resolve_media_file_path", {{"path", missing}}, "Media file '" + missing + "' does not exist."},
      {"resolve_media_file_path", {{"path", "a.png"}}, "Media path must be absolute or project-scoped."},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.command, c.arguments), c.answer) << c.command << " " << c.arguments;
  // Only the two calls on the folder reached the opener; the calls on missing files were refused
  // before it.
  EXPECT_EQ(recorder.entries(), (std::vector<std::string>{"open " + uri_of(folder), "reveal " + uri_of(folder)}));
  // No refused copy made its target, and the refused delete left the folder `exports` in place.
  EXPECT_EQ(entries_of(dir_.path()), (std::vector<std::string>{"Trip"}));
  EXPECT_EQ(entries_of(outputs()), (std::vector<std::string>{"a.png", "exports"}));
}

TEST_F(OutputFiles, CopyReplacesAnExistingTargetAndCreatesMissingFolders) {
  write_file(outputs() / "a.png", "new picture");
  // A mode unlike the usual default, so the check below can tell a copied mode from one given to
  // any new file.
  ASSERT_EQ(::chmod((outputs() / "a.png").c_str(), 0640), 0);
  const fs::path existing = dir_ / "saved" / "a.png";
  // The old text has 27 characters and the new one 11, so writing over it without shortening the
  // file would leave a visible tail.
  write_file(existing, "an older and longer picture");
  // None of the three folders x, y and z exists yet.
  const fs::path fresh = dir_ / "x" / "y" / "z" / "b.png";

  for (const fs::path& target : {existing, fresh}) {
    EXPECT_EQ(error_of("copy_output_file", {{"sourcePath", (outputs() / "a.png").string()}, {"targetPath", target.string()}}),
              "ok: null");
    EXPECT_EQ(read_file(target), "new picture");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640));
  }
  // The listing includes every name, so a temporary file left beside the target would appear here
  // and in the next line.
  EXPECT_EQ(entries_of(existing.parent_path()), (std::vector<std::string>{"a.png"}));
  EXPECT_EQ(entries_of(fresh.parent_path()), (std::vector<std::string>{"b.png"}));

  // Onto itself: the content stays whole.
  EXPECT_EQ(error_of("copy_output_file",
                     {{"sourcePath", (outputs() / "a.png").string()}, {"targetPath", (outputs() / "a.png").string()}}),
            "ok: null");
  // A copy that emptied its target before reading the source would have lost the content at this
  // point.
  EXPECT_EQ(read_file(outputs() / "a.png"), "new picture");

  // A folder in the target's place makes the copy fail and stays.
  fs::create_directories(dir_ / "saved" / "dir.png");
  const std::string source = (outputs() / "a.png").string();
  const std::string target = (dir_ / "saved" / "dir.png").string();
  // The message gives both paths and the system's reason, and the folder is not replaced by the
  // file.
  EXPECT_EQ(error_of("copy_output_file", {{"sourcePath", source}, {"targetPath", target}}),
            "Failed to copy '" + source + "' to '" + target + "': Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(entries_of(dir_ / "saved"), (std::vector<std::string>{"a.png", "dir.png"}));

  // A file where a parent folder should be.
  const std::string blocked = (dir_ / "saved" / "a.png" / "c.png").string();
  // The failure comes from making the parent folder, so the message names that parent, a.png, and
  // not the target below it.
  EXPECT_EQ(error_of("copy_output_file", {{"sourcePath", source}, {"targetPath", blocked}}),
            "Failed to create '" + (dir_ / "saved" / "a.png").string() + "': Not a directory (os error 20)");
}

TEST_F(OutputFiles, ACopyFailingMidwayLeavesTheOldTargetWhole) {
  // The source is 64 KiB and the limit below 16 KiB, so writing fails after a quarter of the
  // content at the latest.
  write_file(outputs() / "big.mp4", std::string(64 * 1024, 'n'));
  const fs::path target = dir_ / "saved" / "big.mp4";
  write_file(target, "the old file");
  // Called directly, not through the dispatcher: the forked child has none
  // of the parent's worker threads, so a job handed to the pool there could
  // wait forever.
  const std::string answer = run_with_file_size_limit(16 * 1024, [&] {
    // The child can hand back only text, so the outcome is turned into a string before it is
    // returned.
    auto outcome = outputs::copy_output_file(roots_, (outputs() / "big.mp4").string(), target.string());
    return outcome ? std::string("ok") : outcome.error();
  });
  EXPECT_EQ(answer, "Failed to copy '" + (outputs() / "big.mp4").string() + "' to '" + target.string() +
                        "': File too large (os error 27)");
  // The old target survives only if the new content is written elsewhere and takes the name when
  // complete. The listing that follows shows that the partial copy was removed too.
  EXPECT_EQ(read_file(target), "the old file");
  EXPECT_EQ(entries_of(target.parent_path()), (std::vector<std::string>{"big.mp4"}));
}

// A path with a media ending is not enough; it has to lead to a regular file, directly or through
// a link.
TEST_F(OutputFiles, FifosAndDevicesAreRefusedAtOnce) {
  const fs::path fifo = outputs() / "pipe.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const fs::path device = outputs() / "zero.png";
  ASSERT_TRUE(test::make_device_node(device, makedev(1, 5), 0644));
  // The two links show that the kind of file is judged after links are followed.
  fs::create_symlink(fifo, outputs() / "pipe-link.mp4");
  fs::create_symlink("/dev/zero", outputs() / "dev-link.png");
  const fs::path target = dir_ / "copy.mp4";
  for (const fs::path& path : {fifo, device, outputs() / "pipe-link.mp4", outputs() / "dev-link.png"}) {
    SCOPED_TRACE(path);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(error_of("read_output_file", {{"path", path.string()}}), "Only output files can be read here.");
    EXPECT_EQ(error_of("copy_output_file", {{"sourcePath", path.string()}, {"targetPath", target.string()}}),
              "Only files can be saved from Outputs.");
    // A FIFO opened for reading would wait for a writer for ever; the bound
    // only has to tell an answer from that wait, on a machine of any load.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  }
  // Only the nodes themselves are tried here. Deleting a link is covered by
  // DeleteRemovesOnlyTheNamedFile, where it removes the link.
  for (const fs::path& path : {fifo, device}) {
    EXPECT_EQ(error_of("delete_output_file", {{"path", path.string()}}), "Only output files can be deleted here.");
  }
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(entries_of(outputs()), (std::vector<std::string>{"dev-link.png", "pipe-link.mp4", "pipe.mp4", "zero.png"}));
}

// Neither the thumbnail nor the metadata document goes with the picture, and deleting a link
// leaves the file it points to.
TEST_F(OutputFiles, DeleteRemovesOnlyTheNamedFile) {
  write_file(outputs() / "cat.png", "cat");
  write_file(outputs() / "cat_thumbnail.jpg", "thumb");
  const fs::path document = outputs() / ".zuvi" / "metadata" / "outputs" / "api-output-1.json";
  write_file(document, "{}");
  write_file(dir_ / "elsewhere.png", "keep");
  fs::create_symlink(dir_ / "elsewhere.png", outputs() / "link.png");

  EXPECT_EQ(error_of("delete_output_file", {{"path", (outputs() / "cat.png").string()}}), "ok: null");
  EXPECT_EQ(error_of("delete_output_file", {{"path", (outputs() / "link.png").string()}}), "ok: null");
  EXPECT_EQ(entries_of(outputs()), (std::vector<std::string>{".zuvi", "cat_thumbnail.jpg"}));
  EXPECT_EQ(read_file(document), "{}");
  EXPECT_EQ(read_file(dir_ / "elsewhere.png"), "keep");
}

TEST_F(OutputFiles, OpenAndRevealHandTheRealPathToTheDesktop) {
  const fs::path real = dir_ / "real folder";
  fs::create_directories(real);
  fs::create_symlink(real, dir_ / "linked");
  // Each name holds something that a shell, a line-based protocol or a URI reader could misread:
  // repeated blanks, a semicolon, a command substitution, a line feed, non-ASCII letters, and a
  // literal %41, which would turn into A if the percent sign were not encoded itself.
  const std::vector<std::string> names = {"plain.png", "two  blanks.png", "semi;colon.mp4", "$(touch x).png",
                                          "line\nbreak.png", "caf\xC3\xA9%41.png"};
  OpenerRecorder recorder;
  std::vector<std::string> expected;
  for (const std::string& name : names) {
    write_file(real / name, "x");
    const std::string through_link = (dir_ / "linked" / name).string();
    EXPECT_EQ(error_of("open_output_file", {{"path", through_link}}), "ok: null") << name;
    EXPECT_EQ(error_of("reveal_output_file", {{"path", through_link}}), "ok: null") << name;
    // The call went through `linked`, but the entry is expected under `real folder`: the link is
    // resolved before the path is handed over.
    expected.push_back("open " + uri_of(real / name));
    expected.push_back("reveal " + uri_of(real / name));
  }
  // Comparing the whole list checks the order too, an open followed by a reveal for each name, and
  // that nothing was opened twice.
  EXPECT_EQ(recorder.entries(), expected);
  EXPECT_EQ(entries_of(dir_.path()), (std::vector<std::string>{"Trip", "linked", "real folder"}));
}

// Covers a link in the middle of the path, a `.` part with a blank behind the path, and a link
// that is the file itself. All three give the same real path.
TEST_F(OutputFiles, ResolveMediaFilePathAnswersTheRealPath) {
  const fs::path real = dir_ / "media";
  write_file(real / "clip.mp4", "v");
  fs::create_symlink(real, dir_ / "linked");
  fs::create_symlink(real / "clip.mp4", dir_ / "clip-link.mp4");
  EXPECT_EQ(run("resolve_media_file_path", {{"path", (dir_ / "linked" / "clip.mp4").string()}}),
            (real / "clip.mp4").string());
  EXPECT_EQ(run("resolve_media_file_path", {{"path", (dir_ / "linked" / "." / "clip.mp4").string() + " "}}),
            (real / "clip.mp4").string());
  EXPECT_EQ(run("resolve_media_file_path", {{"path", (dir_ / "clip-link.mp4").string()}}), (real / "clip.mp4").string());
}

}  // namespace
}  // namespace zuvi::test
