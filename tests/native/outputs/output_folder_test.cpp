// Writing results into a workflow's `outputs` folder and listing it, through
// the dispatcher as the page calls them, on real folders.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/files.hpp"
#include "projects/child_process.hpp"
#include "shell/dispatch_fixture.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class OutputFolder : public DispatchFixture {
 protected:
  OutputFolder() { write_file(workflow_, "{}"); }

  fs::path outputs() const { return dir_ / "Trip" / "outputs"; }

  std::string write(const std::string& name, const std::vector<int>& bytes) {
    auto outcome = call("write_workflow_output_binary_file",
                        json{{"workflowPath", workflow_.string()}, {"name", name}, {"bytes", bytes}}.dump());
    return outcome ? outcome->data : "error: " + outcome.error();
  }

  // The listed names, or the error.
  std::vector<std::string> listed(const fs::path& workflow) {
    auto outcome = call("list_workflow_output_files", json{{"workflowPath", workflow.string()}}.dump());
    if (!outcome) return {"error: " + outcome.error()};
    std::vector<std::string> names;
    for (const json& entry : json::parse(outcome->data)) {
      EXPECT_EQ(entry["path"], (workflow.parent_path() / "outputs" / entry["name"].get<std::string>()).string());
      names.push_back(entry["name"]);
    }
    return names;
  }

  static void set_mtime(const fs::path& path, std::time_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  }

  TempDir dir_;
  fs::path workflow_ = dir_ / "Trip" / "Trip.zvw";
};

TEST_F(OutputFolder, WritesTakeAFreeCleanNameAndNeverReplace) {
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
  EXPECT_EQ(read_file(outputs() / "cat.png"), "\x01\x02");
  EXPECT_EQ(entries_of(dir_.path()), (std::vector<std::string>{"Trip"}));
  EXPECT_EQ(entries_of(outputs()).size(), cases.size());
}

TEST_F(OutputFolder, AFailedWriteLeavesNoFile) {
  ASSERT_TRUE(fs::create_directories(outputs()));
  const std::string answer = run_with_file_size_limit(4096, [&] { return write("big.png", std::vector<int>(8192, 7)); });
  EXPECT_EQ(answer, "error: File too large (os error 27)");
  EXPECT_TRUE(entries_of(outputs()).empty());

  // `outputs` taken by a file: nothing can be made there.
  fs::remove(outputs());
  write_file(outputs(), "not a folder");
  EXPECT_EQ(write("a.png", {1}), "error: Failed to create workflow outputs folder '" + outputs().string() +
                                     "': Not a directory (os error 20)");
  EXPECT_EQ(listed(workflow_), std::vector<std::string>{});
  EXPECT_EQ(read_file(outputs()), "not a folder");

  // Both commands refuse a bad workflow path with the resolver's words.
  const std::string missing = (dir_ / "Gone" / "Gone.zvw").string();
  for (const std::string& bad : {std::string("Trip/Trip.zvw"), missing, std::string(" ")}) {
    const std::string answer = error_of("list_workflow_output_files", json{{"workflowPath", bad}}.dump());
    EXPECT_FALSE(answer.starts_with("<ok:")) << bad;
    EXPECT_EQ(error_of("write_workflow_output_binary_file",
                       json{{"workflowPath", bad}, {"name", "a"}, {"bytes", json::array()}}.dump()),
              answer);
  }
  EXPECT_EQ(error_of("list_workflow_output_files", json{{"workflowPath", missing}}.dump()),
            "Workflow file '" + missing + "' does not exist.");
  EXPECT_EQ(entries_of(dir_.path()), (std::vector<std::string>{"Trip"}));
}

TEST_F(OutputFolder, ListsOnlyMediaFilesDirectlyInOutputs) {
  EXPECT_EQ(listed(workflow_), std::vector<std::string>{});

  const std::vector<std::string> shown = {"a.png", "b.mp4", "c.wav", "d.txt"};
  for (const std::string& name : shown) write_file(outputs() / name, "m");
  for (const char* name : {"a_thumbnail.jpg", "clip_firstFrame.png", "CLIP_LASTFRAME.PNG", "notes.json",
                                  "Trip.zvw", ".tmpAbC123", "data.bin"}) {
    write_file(outputs() / name, "h");
  }
  fs::create_directories(outputs() / "x.png");
  write_file(outputs() / "exports" / "render.mp4", "e");
  write_file(dir_ / "elsewhere.png", "e");
  fs::create_symlink(dir_ / "elsewhere.png", outputs() / "link.png");
  ASSERT_EQ(::mkfifo((outputs() / "pipe.mp4").c_str(), 0644), 0);

  std::vector<std::string> names = listed(workflow_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, shown);
}

TEST_F(OutputFolder, NewestFirstAndEqualTimesInListingOrder) {
  const std::vector<std::string> names = {"a.png", "b.png", "c.png", "d.png", "e.png"};
  for (const std::string& name : names) {
    write_file(outputs() / name, name);
    set_mtime(outputs() / name, 1'700'000'000, 500);
  }
  // One nanosecond later is later.
  set_mtime(outputs() / "c.png", 1'700'000'000, 501);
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
  EXPECT_EQ(first, (json{{"path", (outputs() / "c.png").string()}, {"name", "c.png"}, {"kind", "image"},
                         {"sizeBytes", 5}}));
}

}  // namespace
}  // namespace zuvi::test
