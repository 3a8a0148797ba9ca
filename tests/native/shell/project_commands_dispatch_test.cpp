// The project commands as the page reaches them: JSON in, JSON out, through
// the dispatcher, on a real workflow package.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/dispatch_fixture.hpp"
#include "support/opener_recorder.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

using nlohmann::json;

// Runs project commands through the dispatcher against a small workflow package built on disk for
// each test. JSON arguments go in through the fixture's call, and both the answer and the files
// left on disk are checked. Items are addressed by ids that join the package folder and a relative
// path. Each test lists the tree before the item commands it expects to succeed, because they are
// refused until that has happened.
class ProjectCommandsThroughDispatcher : public DispatchFixture {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder() / "inputs");
    std::filesystem::create_directories(folder() / "outputs" / "shots");
    write_file(folder() / "Trip.zvw", "{}");
    write_file(folder() / "outputs" / "photo.png", "png");
  }

  std::filesystem::path folder() const { return temp_.path() / "Trip"; }
  // For example, id("outputs") gives "project|<temp>/Trip|outputs"; the listing test checks that
  // the tree hands out ids of this same form.
  std::string id(const std::string& relative) const { return "project|" + folder().string() + "|" + relative; }

  // A refusal is recorded as a failure but does not stop the test; the caller then gets a null
  // JSON value.
  json ok(const std::string& command, const json& args) {
    auto outcome = call(command, args.dump());
    EXPECT_TRUE(outcome.has_value()) << command << ": " << (outcome ? "" : outcome.error());
    return outcome ? json::parse(outcome->data) : json();
  }

  TempDir temp_;
};

TEST_F(ProjectCommandsThroughDispatcher, ItemCommandsNeedTheTreeListedFirst) {
  // The outputs folder is already on disk here, so the refusal comes from the missing listing and
  // not from a missing parent.
  EXPECT_EQ(error_of("create_project_folder", json{{"parentPath", id("outputs")}, {"name", "New Folder"}}.dump()),
            "Workflow folder has not been opened.");

  const json tree = ok("get_workflow_tree", {{"workflowPath", (folder() / "Trip.zvw").string()}});
  ASSERT_EQ(tree["items"].size(), 3u);
  EXPECT_EQ(tree["items"][0]["name"], "inputs");
  EXPECT_EQ(tree["items"][1]["name"], "outputs");
  EXPECT_EQ(tree["items"][2]["name"], "Trip.zvw");
  EXPECT_EQ(tree["items"][0]["id"], id("inputs"));

  const json created = ok("create_project_folder", {{"parentPath", id("outputs")}, {"name", "New Folder"}});
  EXPECT_EQ(created["name"], "New Folder");
  EXPECT_TRUE(std::filesystem::is_directory(folder() / "outputs" / "New Folder"));
}

TEST_F(ProjectCommandsThroughDispatcher, CopiesGetFreeNamesAndPackagePartsStay) {
  // The answer is not needed, only its effect: the ids used below are accepted once the tree was
  // listed.
  ok("get_workflow_tree", {{"workflowPath", (folder() / "Trip.zvw").string()}});
  const json copied =
      ok("copy_project_items", {{"paths", {id("outputs/shots"), id("outputs/photo.png")}}, {"targetPath", id("outputs")}});
  ASSERT_EQ(copied["copied"].size(), 2u);
  // Both sources already sit in the target folder, so each copy needs a new name: a folder gets "
  // 2", a file gets "_2" before its extension.
  EXPECT_EQ(copied["copied"][0]["name"], "shots 2");
  EXPECT_EQ(copied["copied"][1]["name"], "photo_2.png");
  EXPECT_EQ(read_file(folder() / "outputs" / "photo_2.png"), "png");

  // A refusal alone would not show that nothing was touched, so the disk is checked after each
  // one.
  EXPECT_FALSE(call("delete_project_item", json{{"path", id("inputs")}}.dump()).has_value());
  EXPECT_TRUE(std::filesystem::exists(folder() / "inputs"));
  EXPECT_FALSE(call("rename_project_item", json{{"path", id("Trip.zvw")}, {"name", "Other.zvw"}}.dump()).has_value());
  EXPECT_TRUE(std::filesystem::exists(folder() / "Trip.zvw"));
}

TEST_F(ProjectCommandsThroughDispatcher, ImportsBytesAndRevealsThroughTheOpener) {
  ok("get_workflow_tree", {{"workflowPath", (folder() / "Trip.zvw").string()}});
  // The bytes travel as a JSON array of numbers; 104 and 105 are "hi", hence the size of 2.
  const json imported =
      ok("import_project_files", {{"files", {{{"name", "notes.txt"}, {"bytes", {104, 105}}}}}, {"targetPath", id("inputs")}});
  ASSERT_EQ(imported["imported"].size(), 1u);
  EXPECT_EQ(imported["imported"][0]["name"], "notes.txt");
  EXPECT_EQ(imported["imported"][0]["sizeBytes"], 2);
  EXPECT_EQ(read_file(folder() / "inputs" / "notes.txt"), "hi");

  // Set up before the reveal, so that the request is recorded.
  OpenerRecorder recorder;
  auto revealed = call("reveal_project_item", json{{"path", id("inputs/notes.txt")}}.dump());
  ASSERT_TRUE(revealed.has_value()) << revealed.error();
  EXPECT_EQ(recorder.entries(),
            std::vector<std::string>{"reveal " + platform::file_uri(folder() / "inputs" / "notes.txt")});
}

}  // namespace
}  // namespace zuvi::test
