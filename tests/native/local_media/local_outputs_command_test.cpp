// The local outputs command through the dispatcher: its root comes from the
// storage settings file, and only what it lists is allowed to the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/test_home.hpp"
#include "shell/dispatch_fixture.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Calls the command with JSON text and checks the entries it replies with, the paths it allows and
// the text of a refusal. A test lays out folders with workflow(), points the stored settings at
// their parent with use_workflow_folder(), and reads the reply through listed(). Allowed paths
// pile up over the calls of one test, so a count at its end covers every call before it.
class LocalOutputsCommand : public DispatchFixture {
 protected:
  void use_workflow_folder(const fs::path& folder) {
    write_file(home_.config / "studio.zuvi.desktop" / "settings.json",
               json{{"schemaVersion", "2.0"}, {"storage", {{"defaultWorkflowDir", folder.string()}}}}.dump());
  }

  static fs::path workflow(const fs::path& folder, const std::string& output) {
    write_file(folder / (folder.filename().string() + ".zvw"), "{}");
    write_file(folder / "outputs" / output, "media");
    return folder / (folder.filename().string() + ".zvw");
  }

  json listed(const json& arguments) {
    auto outcome = call("list_local_outputs", arguments.dump());
    // A failed call becomes a JSON string with the error text, so a comparison with an array fails
    // and prints the reason.
    if (!outcome) return "error: " + outcome.error();
    return json::parse(outcome->data);
  }

  TestHome home_;
};

TEST_F(LocalOutputsCommand, ListsTheSettingsWorkflowFolderAndAGivenWorkflow) {
  // Without settings the default folder is used; it does not exist yet.
  EXPECT_EQ(listed(json::object()), json::array());

  const fs::path root = home_.outside / "Flows";
  const fs::path trip = workflow(root / "Trip", "cat.png");
  // Lies beside the root, not below it, so it can appear only when a call names it.
  const fs::path other = workflow(home_.outside / "Other", "dog.mp4");
  write_file(root / "Trip" / "outputs" / ".zuvi" / "metadata" / "outputs" / "cat.json",
             json{{"asset", {{"localPath", "outputs/cat.png"}, {"modelName", "painter"}}}}.dump());
  use_workflow_folder(root);

  // A workflow path that does not resolve (here one holding a NUL) is dropped.
  for (const json& arguments : {json::object(), json{{"workflowPath", nullptr}}, json{{"workflowPath", ""}},
                                json{{"workflowPath", trip.string()}},
                                json{{"workflowPath", other.string() + std::string(1, '\0') + ".zvw"}}}) {
    // All five forms give the same single entry: absent, null and empty name no workflow, and Trip
    // is already found below the root, so naming it adds no second copy.
    const json reply = listed(arguments);
    ASSERT_EQ(reply.size(), 1u) << arguments << reply;
    EXPECT_EQ(reply[0]["path"], (root / "Trip" / "outputs" / "cat.png").string());
    EXPECT_EQ(reply[0]["workflowPath"], trip.string());
    EXPECT_EQ(reply[0]["workflowName"], "Trip");
    EXPECT_EQ(reply[0]["modelName"], "painter");
    EXPECT_EQ(reply[0]["metadataPath"],
              (root / "Trip" / "outputs" / ".zuvi" / "metadata" / "outputs" / "cat.json").string());
    // The metadata holds neither a remote key nor a thumbnail, and such members are left out of
    // the reply instead of being sent as null.
    EXPECT_FALSE(reply[0].contains("key"));
    EXPECT_FALSE(reply[0].contains("thumbnailPath"));
  }

  const json both = listed({{"workflowPath", other.string()}});
  ASSERT_EQ(both.size(), 2u) << both;
  // Sorted because the reply goes by modification time, which this test does not set.
  std::vector<std::string> paths = {both[0]["path"], both[1]["path"]};
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{(root / "Trip" / "outputs" / "cat.png").string(),
                                             (home_.outside / "Other" / "outputs" / "dog.mp4").string()}));
  // One allowance per listed file: one in each of the five calls, two in the last.
  EXPECT_EQ(allowed_assets().size(), 5u + 2u);

  EXPECT_EQ(error_of("list_local_outputs", R"({"workflowPath":7})"),
            "invalid args `workflowPath` for command `list_local_outputs`: invalid type: integer `7`, expected a "
            "string");
}

TEST_F(LocalOutputsCommand, AnUnreadableSettingsFileMeansTheDefaultFolder) {
  const fs::path root = home_.home / "Documents" / "ZUVI Studio" / "Workflows";
  workflow(root / "Trip", "cat.png");
  // The JSON stops after a colon, so the file exists but cannot be parsed. The listing then falls
  // back to the folder under Documents instead of failing.
  write_file(home_.config / "studio.zuvi.desktop" / "settings.json", "{\"storage\": ");
  const json reply = listed(json::object());
  ASSERT_EQ(reply.size(), 1u) << reply;
  EXPECT_EQ(reply[0]["path"], (root / "Trip" / "outputs" / "cat.png").string());
  EXPECT_EQ(allowed_assets(), (std::vector<std::string>{(root / "Trip" / "outputs" / "cat.png").string()}));
}

}  // namespace
}  // namespace zuvi::test
