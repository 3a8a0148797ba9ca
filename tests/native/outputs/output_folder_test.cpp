// Writing results into a workflow's `outputs` folder and listing it, through
// the dispatcher as the page calls them, on real folders.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/byte_source.hpp"
#include "outputs/output_folder.hpp"
#include "platform/files.hpp"
#include "projects/child_process.hpp"
#include "shell/dispatch_fixture.hpp"
#include "support/piece_source.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The workflow file exists from the start, while `outputs` beside it does not, so a test sees
// whether a command creates it. A write travels as raw bytes with its destination in a header,
// either at once through write_body or in pieces through write_streamed. Results and errors both
// come back as text, errors with "error: " in front.
class OutputFolder : public DispatchFixture {
 protected:
  OutputFolder() { write_file(workflow_, "{}"); }

  fs::path outputs() const { return dir_ / "Trip" / "outputs"; }

  // The header the page sends: the JSON array [workflow path, name], ASCII only.
  static Headers destination(const std::string& workflow, const std::string& name) {
    return {{"content-type", "application/octet-stream"},
            {"x-workflow-output", json::array({workflow, name}).dump(-1, ' ', true)}};
  }

  // A write as the page sends it: the bytes as the raw body.
  std::string write(const std::string& name, const std::vector<int>& bytes) {
    // The bytes are given as int so that a test can list values such as 0 and 255 directly.
    std::string body;
    for (int b : bytes) body.push_back(static_cast<char>(b));
    return write_body(workflow_.string(), name, std::move(body));
  }

  std::string write_body(const std::string& workflow, const std::string& name, std::string body) {
    // The `true` marks the body as raw bytes; a body marked as JSON is refused with "Expected
    // binary media".
    auto outcome = call("write_workflow_output_binary_file", std::move(body), true, destination(workflow, name));
    return outcome ? outcome->data : "error: " + outcome.error();
  }

  // A write whose body arrives as `source` hands it out, as the upload road's does.
  std::string write_streamed(const std::string& name, std::shared_ptr<core::ByteSource> source) {
    auto outcome = call_streamed("write_workflow_output_binary_file", destination(workflow_.string(), name),
                                 std::move(source));
    return outcome ? outcome->data : "error: " + outcome.error();
  }

  // The listed names, or the error.
  std::vector<std::string> listed(const fs::path& workflow) {
    // An error is returned as the only element of the list, so it can never pass for an empty
    // listing.
    auto outcome = call("list_workflow_output_files", json{{"workflowPath", workflow.string()}}.dump());
    if (!outcome) return {"error: " + outcome.error()};
    std::vector<std::string> names;
    for (const json& entry : json::parse(outcome->data)) {
      // Each path has to be the `outputs` folder beside the workflow file joined with the listed
      // name.
      EXPECT_EQ(entry["path"], (workflow.parent_path() / "outputs" / entry["name"].get<std::string>()).string());
      names.push_back(entry["name"]);
    }
    return names;
  }

  // Takes nanoseconds as well, because the order of the listing is tested down to a single one.
  static void set_mtime(const fs::path& path, std::time_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  }

  // Has to stay in front of workflow_, which is built from it.
  TempDir dir_;
  fs::path workflow_ = dir_ / "Trip" / "Trip.zvw";
};

// The cases build on each other, since every write sees the names taken before it. The third finds
// cat.png and cat_2.png in use and becomes cat_3.png.
TEST_F(OutputFolder, WritesTakeAFreeCleanNameAndNeverReplace) {
  // `stored` is the name expected on disk. Only the part behind the last separator is kept, and a
  // colon or zero byte becomes an underscore, so a/b:c.txt gives b_c.txt. An empty name becomes
  // imported-file. The name of 300 letters is cut to 180 and loses its .mp4, which is why its kind
  // is document.
  struct Case {
    std::string name;
    std::vector<int> bytes;
    std::string stored;
    std::string kind;
  };
  // The first write creates the missing `outputs` folder.
  const std::vector<Case> cases = {
      {"cat.png", {1, 2}, "cat.png", "image"},
      {"cat_2.png", {3}, "cat_2.png", "image"},
      {"cat.png", {0, 255, 10}, "cat_3.png", "image"},
      {"a/b:c.txt", {'t'}, "b_c.txt", "text"},
      {"", {}, "imported-file", "document"},
      {"../../../escape.zvw", {'w'}, "escape.zvw", "workflow"},
      {std::string("nul\0.png", 8), {'n'}, "nul_.png", "image"},
      {std::string(300, 'x') + ".mp4", {'v'}, std::string(180, 'x'), "document"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Parsing without exceptions turns an "error: " text into a discarded value, so the next line
    // reports it and the test does not end in a throw.
    const json reply = json::parse(write(c.name, c.bytes), nullptr, false);
    ASSERT_TRUE(reply.is_object()) << reply;
    EXPECT_EQ(reply, (json{{"path", (outputs() / c.stored).string()},
                           {"name", c.stored},
                           {"kind", c.kind},
                           {"sizeBytes", c.bytes.size()}}));
    std::string content;
    for (int b : c.bytes) content.push_back(static_cast<char>(b));
    EXPECT_EQ(read_file(outputs() / c.stored), content);
  }
  // The first file still has its own two bytes after a later write asked for the same name.
  EXPECT_EQ(read_file(outputs() / "cat.png"), "\x01\x02");
  EXPECT_EQ(entries_of(dir_.path()), (std::vector<std::string>{"Trip"}));
  // One entry for each case: nothing was replaced and no temporary file remained.
  EXPECT_EQ(entries_of(outputs()).size(), cases.size());
}

TEST_F(OutputFolder, AFailedWriteLeavesNoFile) {
  // Made beforehand, so that the write of the content is the only step that can fail under the
  // limit.
  ASSERT_TRUE(fs::create_directories(outputs()));
  // Written directly, not through the dispatcher: the forked child has none
  // of the parent's worker threads, so a job handed to the pool there could
  // wait forever.
  const std::string answer = run_with_file_size_limit(4096, [&] {
    // 8192 bytes against a limit of 4096, so the write fails with part of the content already
    // stored.
    core::MemoryByteSource body(std::string(8192, '\x07'));
    auto written = outputs::write_workflow_output_binary_file(workflow_.string(), "big.png", body);
    return written ? std::string("ok") : "error: " + written.error();
  });
  EXPECT_EQ(answer, "error: File too large (os error 27)");
  EXPECT_TRUE(entries_of(outputs()).empty());

  // `outputs` taken by a file: nothing can be made there.
  fs::remove(outputs());
  // Now a plain file has the name of the folder. Writing reports that the folder cannot be made,
  // while listing answers with an empty list and no error.
  write_file(outputs(), "not a folder");
  EXPECT_EQ(write("a.png", {1}), "error: Failed to create workflow outputs folder '" + outputs().string() +
                                     "': Not a directory (os error 20)");
  EXPECT_EQ(listed(workflow_), std::vector<std::string>{});
  EXPECT_EQ(read_file(outputs()), "not a folder");

  // Both commands refuse a bad workflow path with the resolver's words.
  const std::string missing = (dir_ / "Gone" / "Gone.zvw").string();
  // A relative path, a missing file and a blank one. The listing's error is taken as the expected
  // text for the write, so the two commands cannot drift apart.
  for (const std::string& bad : {std::string("Trip/Trip.zvw"), missing, std::string(" ")}) {
    const std::string answer = error_of("list_workflow_output_files", json{{"workflowPath", bad}}.dump());
    // error_of answers with a text beginning "<ok:" when the call succeeds, so this makes sure
    // that a real error is compared below.
    EXPECT_FALSE(answer.starts_with("<ok:")) << bad;
    EXPECT_EQ(write_body(bad, "a", ""), "error: " + answer);
  }
  EXPECT_EQ(error_of("list_workflow_output_files", json{{"workflowPath", missing}}.dump()),
            "Workflow file '" + missing + "' does not exist.");
  EXPECT_EQ(entries_of(dir_.path()), (std::vector<std::string>{"Trip"}));
}

// The destination is read and checked before the first byte of the body:
// a refused write reads nothing and makes nothing, however large its body.
TEST_F(OutputFolder, TheHeaderAndTheWorkflowAreCheckedBeforeTheBody) {
  const std::string trip = workflow_.string();
  // The project-scoped form: the root between two bars, followed by a path relative to it.
  const std::string scoped = "project|" + (dir_ / "Trip").string() + "|";
  struct Case {
    std::string name;
    bool raw;
    Headers headers;
    std::string answer;
  };
  // The case out of its project goes up from the root and back into it, so it would end at the
  // real workflow file; it is refused all the same because of the `..` step. The headers written
  // by hand are those that `destination` cannot produce.
  const std::vector<Case> cases{
      {"no header", true, {{"content-type", "application/octet-stream"}}, "Missing output destination"},
      {"a JSON body", false, {{"x-workflow-output", json::array({trip, "a.txt"}).dump()}}, "Expected binary media"},
      {"a header that is not ASCII", true, {{"x-workflow-output", "[\"" + trip + "\",\"caf\xC3\xA9.txt\"]"}},
       "failed to convert header to a str"},
      {"one text", true, {{"x-workflow-output", json::array({trip}).dump()}},
       "invalid length 1, expected a tuple of size 2"},
      {"three texts", true, {{"x-workflow-output", json::array({trip, "a", "b"}).dump()}},
       "invalid length 3, expected a tuple of size 2"},
      {"a number for the name", true, {{"x-workflow-output", "[\"" + trip + "\",5]"}},
       "invalid type: integer `5`, expected a string"},
      {"a relative workflow", true, destination("Trip/Trip.zvw", "a.txt"), "Workflow reference path must be absolute."},
      {"a workflow out of its project", true, destination(scoped + "../Trip/Trip.zvw", "a.txt"),
       "Workflow path must stay inside the project root."},
      {"a workflow that is a folder", true, destination((dir_ / "Trip").string() + ".zvw", "a.txt"),
       "Workflow path '" + (dir_ / "Trip").string() + ".zvw' is not a file."},
  };
  // Gives the last case a folder whose name ends like a workflow file, so the path exists and only
  // its kind is wrong.
  fs::create_directories(dir_ / "Trip.zvw");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Offers 1 MiB as a single piece, so a single early read would already take in the whole body.
    auto source = std::make_shared<PieceSource>(std::string(1 << 20, 'x'), 1 << 20);
    shell::Invocation invocation{"write_workflow_output_binary_file", "{}", c.raw, c.headers};
    // Only a raw request carries the stream. In the case marked as JSON the count of reads stays 0
    // in any event, and the error text is what is checked.
    if (c.raw) invocation.body_stream = source;
    auto outcome = call_invocation(std::move(invocation));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.answer);
    EXPECT_EQ(source->reads(), 0);
  }
  // No case created the folder either, so the checks run before anything is made on disk.
  EXPECT_FALSE(fs::exists(outputs()));
}

// Both ways of staging the unfinished file are tried, because each has to clean up on its own.
TEST_F(OutputFolder, ABodyCutOffPartWayLeavesNothingUnderAnyName) {
  const std::string content(3 << 20, 'v');
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed staging" : "named staging");
    platform::set_unnamed_staging_enabled(unnamed);
    EXPECT_EQ(write_streamed("clip.mp4", std::make_shared<PieceSource>(content, 64 * 1024, ECONNRESET)),
              "error: Connection reset by peer (os error 104)");
    // Names with a leading dot are listed too, so a hidden staging file left behind would show.
    EXPECT_EQ(entries_of(outputs()), std::vector<std::string>{});
  }
  // The last pass of the loop switched this off, and the setting outlives the loop, so it is
  // switched on again for the rest of this test and the tests after it.
  platform::set_unnamed_staging_enabled(true);
  // The name was never taken: the whole body, streamed, gets it.
  const json stored = json::parse(write_streamed("clip.mp4", std::make_shared<PieceSource>(content, 70000)));
  // The pieces of 70000 bytes do not divide the 3145728 bytes evenly: 44 full pieces leave 65728
  // bytes, so a short last piece has to be stored as well.
  EXPECT_EQ(stored["name"], "clip.mp4");
  EXPECT_EQ(stored["sizeBytes"], content.size());
  EXPECT_EQ(read_file(outputs() / "clip.mp4"), content);
  EXPECT_EQ(entries_of(outputs()), std::vector<std::string>{"clip.mp4"});
}

// A link planted under the name, or a name that tries to leave: the write
// lands inside `outputs` under a free name, and nothing outside changes.
TEST_F(OutputFolder, NamesAndLinksNeverLeadTheWriteOutOfOutputs) {
  const fs::path outside = dir_ / "outside";
  write_file(outside / "secret.txt", "secret");
  fs::create_directories(outputs());
  // Three kinds of link: to a file, to nothing and to a folder. The second is the hard one, since
  // a check that follows links would call p.txt free, and a write through it would create
  // nothing.txt outside.
  fs::create_symlink(outside / "secret.txt", outputs() / "o.txt");
  fs::create_symlink(outside / "nothing.txt", outputs() / "p.txt");
  fs::create_symlink(outside, outputs() / "q.txt");
  // Taken before the writes, for comparing the whole outside folder afterwards.
  const auto before = snapshot_below(outside);
  struct Case {
    std::string name;
    std::string stored;
  };
  // A name held by any link counts as taken and gets _2. Of a path, relative or absolute, with
  // slashes or backslashes, only the last part is used, and `..`, which leaves no usable name,
  // becomes imported-file.
  const std::vector<Case> cases{
      {"o.txt", "o_2.txt"},
      {"p.txt", "p_2.txt"},
      {"q.txt", "q_2.txt"},
      {"../../outside/secret.txt", "secret.txt"},
      {(outside / "abs.txt").string(), "abs.txt"},
      {"..", "imported-file"},
      {"..\\..\\win.txt", "win.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json reply = json::parse(write(c.name, {'n', 'e', 'w'}), nullptr, false);
    ASSERT_TRUE(reply.is_object()) << reply;
    EXPECT_EQ(reply["path"], (outputs() / c.stored).string());
    EXPECT_EQ(read_file(outputs() / c.stored), "new");
  }
  EXPECT_EQ(snapshot_below(outside), before);
  // The link itself was not replaced; it still points where it did.
  EXPECT_EQ(fs::read_symlink(outputs() / "o.txt"), outside / "secret.txt");
  EXPECT_FALSE(fs::exists(outside / "nothing.txt"));
  EXPECT_EQ(entries_of(dir_.path()), (std::vector<std::string>{"Trip", "outside"}));
}

TEST_F(OutputFolder, ListsOnlyMediaFilesDirectlyInOutputs) {
  // Asked before `outputs` exists: a missing folder gives an empty list and no error.
  EXPECT_EQ(listed(workflow_), std::vector<std::string>{});

  // One name for each ending group that is listed: picture, video, sound and text.
  const std::vector<std::string> shown = {"a.png", "b.mp4", "c.wav", "d.txt"};
  for (const std::string& name : shown) write_file(outputs() / name, "m");
  // Left out by name: thumbnails and first or last frames in any case, JSON, workflow files,
  // temporary names and unknown endings.
  for (const char* name : {"a_thumbnail.jpg", "clip_firstFrame.png", "CLIP_LASTFRAME.PNG", "notes.json",
                                  "Trip.zvw", ".tmpAbC123", "data.bin"}) {
    write_file(outputs() / name, "h");
  }
  // From here on the names look like media, but the entry is a folder, a file one level deeper, a
  // link or a FIFO, and none of them is listed.
  fs::create_directories(outputs() / "x.png");
  write_file(outputs() / "exports" / "render.mp4", "e");
  write_file(dir_ / "elsewhere.png", "e");
  fs::create_symlink(dir_ / "elsewhere.png", outputs() / "link.png");
  ASSERT_EQ(::mkfifo((outputs() / "pipe.mp4").c_str(), 0644), 0);

  std::vector<std::string> names = listed(workflow_);
  // The listing goes by time, and files written moments apart may or may not share one, so the
  // names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, shown);
}

TEST_F(OutputFolder, NewestFirstAndEqualTimesInListingOrder) {
  const std::vector<std::string> names = {"a.png", "b.png", "c.png", "d.png", "e.png"};
  // All five files get the same time to the nanosecond, and each file's content is its own name.
  for (const std::string& name : names) {
    write_file(outputs() / name, name);
    set_mtime(outputs() / name, 1'700'000'000, 500);
  }
  // One nanosecond later is later.
  set_mtime(outputs() / "c.png", 1'700'000'000, 501);
  // The order in which a folder is read depends on the file system and need not be alphabetical.
  // The expected order is therefore read from the folder itself, with c.png, which is newer by one
  // nanosecond, moved to the front.
  auto directory = platform::Directory::open(outputs());
  ASSERT_TRUE(directory);
  std::vector<std::string> expected = {"c.png"};
  for (const platform::DirectoryEntry& entry : directory->read_all().entries) {
    if (entry.name != "c.png") expected.push_back(entry.name);
  }
  EXPECT_EQ(listed(workflow_), expected);

  auto outcome = call("list_workflow_output_files", json{{"workflowPath", workflow_.string()}}.dump());
  ASSERT_TRUE(outcome);
  const json first = json::parse(outcome->data).at(0);
  // The size is 5 because the file holds the text c.png. The comparison of whole objects also
  // shows that an entry has no further members.
  EXPECT_EQ(first, (json{{"path", (outputs() / "c.png").string()}, {"name", "c.png"}, {"kind", "image"},
                         {"sizeBytes", 5}}));
}

}  // namespace
}  // namespace zuvi::test
