// A path text holding a NUL names nothing. The system would see it cut at the
// NUL, past every check made on the whole text: a delete of "victim.txt\0.bak"
// removed victim.txt, and "<root>\0x|y" removed the whole workflow folder.
// Every path-taking command, through the dispatcher as the page calls it,
// with a NUL in each path argument: nothing on disk changes, and each call
// answers within a second with an error.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/test_home.hpp"
#include "shell/dispatch_fixture.hpp"
#include "support/opener_recorder.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct NulCase {
  std::string command;
  json args;
  std::string answer;  // empty for the commands that are not built yet: any refusal
};

// Builds a small workflow folder and the table of calls run against it. In the table the part
// before a NUL mostly names something that exists, so a path cut there would reach a real file or
// folder and the damage would show on disk.
class NulPathsThroughDispatcher : public DispatchFixture {
 protected:
  void SetUp() override {
    // These names are what the cut paths come down to: "vdir" and "inputs" as folders to delete,
    // "outputs" as a target, and below them victim.txt and a.png as files. A cut name that did not
    // exist would be refused anyway and prove nothing.
    fs::create_directories(folder() / "inputs");
    fs::create_directories(folder() / "outputs");
    fs::create_directories(folder() / "vdir");
    write_file(folder() / "Trip.zvw", "{}");
    write_file(folder() / "outputs" / "a.png", "png");
    write_file(folder() / "victim.txt", "victim");
    write_file(folder() / "vdir" / "inner.txt", "inner");
    write_file(temp_ / "home" / "movie.bin", "movie");
    // Opens the workflow by its plain path, which shows that the refusals of get_workflow_tree
    // below come from the NUL. Whatever this call may write is also on disk before the first
    // snapshot.
    auto tree = call("get_workflow_tree", json{{"workflowPath", (folder() / "Trip.zvw").string()}}.dump());
    ASSERT_TRUE(tree.has_value()) << tree.error();
  }

  fs::path folder() const { return temp_.path() / "Trip"; }
  std::string root() const { return folder().string(); }
  std::string home() const { return (temp_ / "home").string(); }
  // Gives an item id such as "project|<root>|outputs/a.png"; an empty relative part stands for the
  // root itself.
  std::string id(const std::string& relative) const { return "project|" + root() + "|" + relative; }
  static std::string nul(const std::string& before, const std::string& after) {
    // The NUL is built with a count because the literal "\0" would convert to an empty string.
    // nul("a.txt", ".bak") has ten characters, but its c_str() reads as "a.txt".
    return before + std::string(1, '\0') + after;
  }
  // The path is put in whole, so the expected message holds the NUL and the text after it.
  static std::string missing_item(const std::string& path) { return "Project item '" + path + "' does not exist."; }

  std::vector<NulCase> cases() const {
    const std::string channel = "__CHANNEL__:1";
    // Ends in .zvw both as a whole and when cut at the NUL, so a look at the extension alone would
    // pass it, and the cut path is the real workflow file. The media path below does the same with
    // .png.
    const std::string workflow = nul(root() + "/Trip.zvw", ".zvw");
    const std::string media = nul(root() + "/outputs/a.png", ".png");
    // Cut at the NUL this is the existing outputs folder; as a whole it names nothing.
    const std::string output_dir = nul(root() + "/outputs", "/x");
    // Has no tracks and so brings no media path of its own into the render calls.
    const json timeline = json::parse(
        R"({"name":"t","aspectRatio":"16:9","durationSeconds":2,"fps":24,"resolution":"1080p","tracks":[]})");
    // Rows with an answer must match it exactly, the others only have to be refused. Root and
    // relative part are joined with a slash: "project|<root>\0x|y" is reported as "<root>\0x/y",
    // while an empty relative part leaves "<root>\0x" with no slash after it. Commands with two
    // paths get a row for each, with the NUL in one and the other intact, so that neither check
    // can hide behind the other. Error 22 in the write_text_file rows is EINVAL.
    std::vector<NulCase> table = {
        // The project item commands: the id's relative part, and the root and
        // package guards that compared the whole text while the system saw it cut.
        {"delete_project_item", {{"path", id(nul("victim.txt", ".bak"))}}, missing_item(root() + nul("/victim.txt", ".bak"))},
        {"delete_project_item", {{"path", id(nul("vdir", "x"))}}, missing_item(root() + nul("/vdir", "x"))},
        {"delete_project_item", {{"path", "project|" + nul(root(), "x") + "|y"}}, missing_item(nul(root(), "x") + "/y")},
        {"delete_project_item", {{"path", id(nul("inputs", "/x"))}}, missing_item(root() + nul("/inputs", "/x"))},
        {"delete_project_item", {{"path", id(nul("Trip.zvw", "/x"))}}, missing_item(root() + nul("/Trip.zvw", "/x"))},
        {"rename_project_item", {{"path", id(nul("outputs/a.png", "zz"))}, {"name", "b.png"}},
         missing_item(root() + nul("/outputs/a.png", "zz"))},
        {"create_project_folder", {{"parentPath", id(nul("outputs", "x"))}, {"name", "New"}},
         missing_item(root() + nul("/outputs", "x"))},
        {"create_project_folder", {{"parentPath", "project|" + nul(root(), "x") + "|"}, {"name", "New"}},
         missing_item(nul(root(), "x"))},
        {"copy_project_items", {{"paths", {id(nul("outputs/a.png", "x"))}}, {"targetPath", id("outputs")}},
         missing_item(root() + nul("/outputs/a.png", "x"))},
        {"copy_project_items", {{"paths", {id("outputs/a.png")}}, {"targetPath", id(nul("outputs", "x"))}},
         missing_item(root() + nul("/outputs", "x"))},
        {"reveal_project_item", {{"path", id(nul("outputs/a.png", "x"))}}, missing_item(root() + nul("/outputs/a.png", "x"))},
        {"import_project_files",
         {{"files", {{{"name", "m.txt"}, {"sourcePath", nul(home() + "/movie.bin", ".txt")}}}}, {"targetPath", id("inputs")}},
         "Import source '" + nul(home() + "/movie.bin", ".txt") + "' is not a file."},
        {"import_project_files", {{"files", {{{"name", "m.txt"}, {"bytes", {1, 2}}}}}, {"targetPath", id(nul("inputs", "x"))}},
         missing_item(root() + nul("/inputs", "x"))},
        {"write_text_file", {{"path", nul(home() + "/nul", ".txt")}, {"content", "x"}},
         "Failed to write '" + nul(home() + "/nul", ".txt") + "': Invalid argument (os error 22)"},
        {"write_text_file", {{"path", nul(home() + "/made", "/file.txt")}, {"content", "x"}},
         "Failed to write '" + nul(home() + "/made", "/file.txt") + "': Invalid argument (os error 22)"},
        {"get_workflow_tree", {{"workflowPath", workflow}}, "Workflow file '" + workflow + "' does not exist."},
        {"get_workflow_tree", {{"workflowPath", id(nul("Trip.zvw", ".zvw"))}}, "Workflow file '" + workflow + "' does not exist."},

        // Commands whose bodies come later: they must refuse as well.
        {"copy_output_file", {{"sourcePath", media}, {"targetPath", home() + "/copy.png"}}, ""},
        {"copy_output_file", {{"sourcePath", root() + "/outputs/a.png"}, {"targetPath", nul(home() + "/copy", ".png")}}, ""},
        {"delete_output_file", {{"path", media}}, ""},
        {"read_output_file", {{"path", media}}, ""},
        {"resolve_media_file_path", {{"path", media}}, ""},
        {"reveal_output_file", {{"path", media}}, ""},
        {"open_output_file", {{"path", media}}, ""},
        {"write_workflow_asset_metadata_file", {{"workflowPath", workflow}, {"name", "o.json"}, {"content", "{}"}}, ""},
        {"download_url_to_file", {{"url", "http://127.0.0.1:9/x"}, {"targetPath", nul(home() + "/d", ".bin")}}, ""},
        {"list_workflow_output_files", {{"workflowPath", workflow}}, ""},
        {"download_workflow_dependency",
         {{"workflowPath", workflow}, {"name", "n.png"}, {"url", "http://127.0.0.1:9/x"}, {"onProgress", channel}}, ""},
        {"download_output_media",
         {{"workflowPath", workflow}, {"name", "n.png"}, {"kind", "image"}, {"url", "http://127.0.0.1:9/x"},
          {"onProgress", channel}},
         ""},
        {"prepare_timeline_media_cache", {{"request", {{"kind", "video"}, {"path", media}}}}, ""},
        {"prepare_timeline_media_cache", {{"request", {{"kind", "video"}, {"path", root() + "/outputs/a.png"}, {"workflowPath", workflow}}}}, ""},
        {"probe_media", {{"path", media}}, ""},
        {"read_project_output_metadata_for_media", {{"path", media}}, ""},
        {"read_media_preview_bytes", {{"path", media}}, ""},
        {"resolve_media_preview_path", {{"path", media}}, ""},
        {"render_timeline", {{"timeline", timeline}, {"workflowPath", workflow}, {"onProgress", channel}}, ""},
        {"render_timeline",
         {{"timeline", timeline}, {"workflowPath", root() + "/Trip.zvw"}, {"outputDir", output_dir}, {"onProgress", channel}},
         "timeline-export:folder-missing"},
        {"import_workflow_dependency", {{"workflowPath", workflow}, {"name", "n.png"}, {"path", home() + "/movie.bin"}}, ""},
        {"import_workflow_dependency",
         {{"workflowPath", root() + "/Trip.zvw"}, {"name", "n.png"}, {"path", nul(home() + "/movie.bin", ".png")}}, ""},
        {"open_workflow_package", {{"path", workflow}}, ""},
        {"save_workflow_package", {{"source", workflow}, {"destination", home() + "/Out.zvw"}, {"content", "{}"}}, ""},
        {"save_workflow_package",
         {{"source", root() + "/Trip.zvw"}, {"destination", nul(home() + "/Out", ".zvw")}, {"content", "{}"}}, ""},
        {"ensure_workflow_draft", {{"path", workflow}}, ""},
        {"set_ffmpeg_path", {{"path", nul(home() + "/movie.bin", "x")}}, "ffmpeg:not-found"},
    };
    return table;
  }

  // Holds both the workflow folder and the home folder, so one snapshot below it covers sources
  // and destinations alike.
  TempDir temp_;
};

TEST_F(NulPathsThroughDispatcher, ChangeNothingAndAnswerAtOnce) {
  // Made before the first call, so that the empty list checked at the end speaks for the reveal
  // and open commands in the table too.
  OpenerRecorder recorder;

  for (const NulCase& c : cases()) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    // Taken anew for each row, so a change on disk is reported for the command that made it and
    // not again for those after it.
    const auto before = snapshot_below(temp_.path());
    const auto started = std::chrono::steady_clock::now();
    auto outcome = call(c.command, c.args.dump());
    // Only the call lies between the two clock readings; the snapshots are not counted.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    if (outcome) {
      // Neither this nor the checks below end the test, so one command that accepts its path does
      // not keep the remaining rows from running.
      ADD_FAILURE() << "answered " << outcome->data;
    } else if (!c.answer.empty()) {
      EXPECT_EQ(outcome.error(), c.answer);
    }
    EXPECT_EQ(snapshot_below(temp_.path()), before);
  }

  // A path that names nothing is no error to the disk-space report: it
  // measures the default workflow folder, as without a path.
  {
    ScopedEnv env;
    // Both reports are compared as text, and the real free space could move between the two calls;
    // a fixed number keeps them comparable.
    env.set("ZUVI_TEST_FREE_BYTES", "5000000000");
    const auto before = snapshot_below(temp_.path());
    const auto answer = call("storage_space", json{{"workflowPath", nul(root() + "/Trip.zvw", ".zvw")}}.dump());
    // Without a workflowPath at all, this gives the report that the call above has to equal.
    const auto without = call("storage_space", "{}");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    ASSERT_TRUE(without.has_value()) << without.error();
    EXPECT_EQ(answer->data, without->data);
    EXPECT_EQ(snapshot_below(temp_.path()), before);
  }

  // The raw-body import and output write take their destination from a header.
  const auto before = snapshot_below(temp_.path());
  const json destination = {nul(root() + "/Trip.zvw", ".zvw"), "in.png"};
  EXPECT_FALSE(call("import_workflow_bytes", "bytes", true, {{"x-workflow-import", destination.dump()}}).has_value());
  EXPECT_FALSE(
      call("write_workflow_output_binary_file", "bytes", true, {{"x-workflow-output", destination.dump()}}).has_value());
  // One comparison serves both calls, as neither may write anything.
  EXPECT_EQ(snapshot_below(temp_.path()), before);

  EXPECT_TRUE(recorder.entries().empty());
}

}  // namespace
}  // namespace zuvi::test
