// The workflow package commands as the page calls them: arguments by key,
// the raw-body import with its escaped header, progress on the call's channel.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "core/sha256.hpp"
#include "shell/dispatch_fixture.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The header as the page writes it: every character outside U+0020..U+007E
// as \u and four lower-case hex digits of its UTF-16 code units.
std::string escaped_header(const std::string& workflow_path, const std::string& name) {
  return json::array({workflow_path, name}).dump(-1, ' ', true);
}

class PackageCommands : public DispatchFixture {
 protected:
  std::string ok(const std::string& command, const json& args) {
    auto outcome = call(command, args.dump());
    EXPECT_TRUE(outcome) << outcome.error();
    return outcome ? json::parse(outcome->data).get<std::string>() : std::string();
  }

  TempDir temp_;
};

TEST_F(PackageCommands, RawBytesLandInAWorkflowWhosePathIsNotAscii) {
  // "ü", "流" and U+1F600, which travels as a surrogate pair.
  const fs::path folder = temp_.path() / "W" / ".runtime" / "Fl\xC3\xBC\xE6\xB5\x81\xF0\x9F\x98\x80";
  const std::string document = (folder / folder.filename()).string() + ".zvw";
  EXPECT_EQ(ok("ensure_workflow_draft", {{"path", document}}), document);

  const std::string header = escaped_header(document, "Shot.PNG");
  ASSERT_NE(header.find("\\u00fc"), std::string::npos);
  ASSERT_NE(header.find("\\u6d41"), std::string::npos);
  ASSERT_NE(header.find("\\ud83d\\ude00"), std::string::npos);
  const std::string bytes("\x89PNG\r\n\x1a\n\0data", 13);
  auto stored = call("import_workflow_bytes", bytes, true, {{"x-workflow-import", header}});
  ASSERT_TRUE(stored) << stored.error();
  const fs::path expected = folder / "inputs" / (core::sha256_hex(bytes) + ".png");
  EXPECT_EQ(json::parse(stored->data).get<std::string>(), expected.string());
  EXPECT_EQ(read_file(expected), bytes);
}

TEST_F(PackageCommands, DependencyImportReportsOnItsChannelOnlyWhenGivenOne) {
  const fs::path folder = temp_.path() / "Trip";
  write_file(folder / "Trip.zvw", "{}");
  write_file(temp_.path() / "clip.mp4", std::string(204800, 'c'));
  const json args = {{"workflowPath", (folder / "Trip.zvw").string()},
                     {"name", "clip.mp4"},
                     {"path", (temp_.path() / "clip.mp4").string()}};

  json with_channel = args;
  with_channel["onProgress"] = "__CHANNEL__:9";
  ok("import_workflow_dependency", with_channel);
  // Reports are at least 100 ms apart, so a slow machine may see one before
  // the last; every one is on the given channel and the last is the whole file.
  const auto reported = channels_.messages();
  ASSERT_FALSE(reported.empty());
  for (const auto& [channel, message] : reported) EXPECT_EQ(channel, 9u) << message;
  EXPECT_EQ(reported.back().second, R"({"receivedBytes":204800,"totalBytes":204800})");

  json without = args;
  without["onProgress"] = nullptr;
  ok("import_workflow_dependency", without);
  ok("import_workflow_dependency", args);
  EXPECT_EQ(channels_.messages().size(), reported.size());
}

TEST_F(PackageCommands, DraftOpenAndSaveAsThroughTheDispatcher) {
  const fs::path draft = temp_.path() / ".runtime" / "Trip" / "Trip.zvw";
  EXPECT_EQ(ok("ensure_workflow_draft", {{"path", (temp_.path() / ".runtime" / "Trip.zvw").string()}}), draft.string());

  auto opened = call("open_workflow_package", json{{"path", draft.string()}}.dump());
  ASSERT_TRUE(opened) << opened.error();
  const json file = json::parse(opened->data);
  EXPECT_EQ(file["path"], draft.string());
  EXPECT_EQ(file["name"], "Trip.zvw");
  const std::string content = file["content"];

  const fs::path saved = temp_.path() / "Flows" / "Trip" / "Trip.zvw";
  EXPECT_EQ(ok("save_workflow_package",
               {{"source", draft.string()}, {"destination", (temp_.path() / "Flows" / "Trip.zvw").string()}, {"content", content}}),
            saved.string());
  EXPECT_EQ(read_file(saved), content);
  EXPECT_EQ(error_of("save_workflow_package", json{{"source", draft.string()}, {"destination", saved.string()}, {"content", content}}.dump()),
            "Choose a new workflow folder; '" + saved.parent_path().string() + "' already exists.");
}

}  // namespace
}  // namespace zuvi::test
