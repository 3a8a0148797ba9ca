// Every writer that puts a file into a workflow, a cache or a data folder of
// the application, with a link planted under the name it writes: a link to a
// file elsewhere, a link that leads nowhere yet, and a link to a folder. The
// writer that followed such a link would overwrite the file it leads to, or
// create one where a dangling link points: nothing outside may change, the
// link is replaced or left alone, and every call answers as it would without
// the link. (The update download's
// record has its own such test beside the download cache's lock.)
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/sha256.hpp"
#include "host/test_home.hpp"
#include "local_media/media_cache.hpp"
#include "shell/dispatch_fixture.hpp"
#include "support/media_server.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"
#include "timeline/waveform_peaks.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kChannel = "__CHANNEL__:1";
constexpr const char* kBody = "downloaded";
// The file a link may lead to is a workflow document, so a document that is
// itself such a link gets as far as being saved.
constexpr const char* kElsewhere = R"({"kind":"zuvi.workflow","schemaVersion":"1.0","note":"elsewhere"})";

struct Writer {
  std::string name;
  fs::path target;  // the name the writer gives its file
  // Whether the file lands exactly at `target` (a link there is replaced);
  // otherwise the writer takes a free name beside it and leaves the link be.
  bool writes_at_target;
  // The answer with a link to a file elsewhere, to nothing yet and to a
  // folder elsewhere, as plants() lists them: "ok" or the exact error.
  std::array<std::string, 3> answers;
  std::function<std::string()> write;
  // What the app has done before the writer runs, where the writer needs it.
  std::function<void()> prepare = [] {};
};

struct Plant {
  std::string kind;
  fs::path to;
};

class PlantedLinks : public DispatchFixture {
 protected:
  void SetUp() override {
    home_.env.set("ZUVI_TEST_FREE_BYTES", "1073741824");
    fs::create_directories(trip() / "inputs");
    fs::create_directories(trip() / "outputs" / ".zuvi" / "metadata" / "outputs");
    write_file(trip() / "Trip.zvw", R"({"kind":"zuvi.workflow","schemaVersion":"1.0"})");
    write_file(trip() / "outputs" / "a.png", "png");
    write_file(home_.home / "source.png", "source bytes");
    write_file(home_.outside / "secret.txt", kElsewhere);
    fs::create_directories(home_.outside / "folder");
    server_.route("/m.png", MediaResponse::body(kBody, "image/png"));
    run_tool("/usr/bin/ffmpeg",
             {"-hide_banner", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.2", audio().native()});
  }

  [[nodiscard]] fs::path trip() const { return home_.home / "flows" / "Trip"; }
  [[nodiscard]] std::string document() const { return (trip() / "Trip.zvw").string(); }
  [[nodiscard]] fs::path audio() const { return home_.home / "tone.wav"; }

  std::string answer_of(const std::string& command, const json& args) {
    auto outcome = call(command, args.dump());
    return outcome ? "ok" : outcome.error();
  }

  std::vector<Writer> writers() {
    const std::string url = server_.url("/m.png");
    const fs::path app_config = home_.config / "studio.zuvi.desktop";
    return {
        {"metadata document", trip() / "outputs" / ".zuvi" / "metadata" / "outputs" / "o.json", true,
         {"ok", "ok", "ok"},
         [=, this] {
           return answer_of("write_workflow_asset_metadata_file",
                            {{"workflowPath", document()}, {"name", "o"}, {"content", "{}"}});
         }},
        {"output write", trip() / "outputs" / "o.txt", false,
         {"ok", "ok", "ok"},
         [=, this] {
           auto outcome = call("write_workflow_output_binary_file", "hi", true,
                               {{"x-workflow-output", json::array({document(), "o.txt"}).dump()}});
           return outcome ? std::string("ok") : outcome.error();
         }},
        {"text write into a workflow", trip() / "outputs" / "notes.txt", true,
         {"ok", "ok", "ok"},
         [=, this] {
           return answer_of("write_text_file", {{"path", (trip() / "outputs" / "notes.txt").string()}, {"content", "x"}});
         }},
        {"output copy", trip() / "outputs" / "copy.png", true,
         {"ok", "ok", "ok"},
         [=, this] {
           return answer_of("copy_output_file", {{"sourcePath", (trip() / "outputs" / "a.png").string()},
                                                 {"targetPath", (trip() / "outputs" / "copy.png").string()}});
         }},
        {"waveform peaks", trip() / "outputs" / "timeline" / "waveforms" / "k-peaks.json", true,
         {"ok", "ok", "ok"},
         [=, this] {
           auto built = timeline::build_waveform_peaks(
               "/usr/bin/ffmpeg", audio(), trip() / "outputs" / "timeline" / "waveforms" / "k-peaks.json", 8);
           return built ? std::string("ok") : built.error();
         }},
        {"cloud-media cache file",
         home_.cache / "studio.zuvi.desktop" / "cloud-media" / local_media::cloud_media_cache_name("k.png"), true,
         {"ok", "ok", "ok"},
         [=, this] { return answer_of("cache_cloud_media", {{"key", "k.png"}, {"url", url}, {"onProgress", kChannel}}); }},
        {"output media download", trip() / "outputs" / "d.png", false,
         {"ok", "ok", "ok"},
         [=, this] {
           return answer_of("download_output_media", {{"workflowPath", document()},
                                                      {"name", "d.png"},
                                                      {"kind", "image"},
                                                      {"url", url},
                                                      {"onProgress", kChannel}});
         }},
        {"dependency download", trip() / "inputs" / (core::sha256_hex(kBody) + ".png"), true,
         {"ok", "ok", "ok"},
         [=, this] {
           return answer_of("download_workflow_dependency",
                            {{"workflowPath", document()}, {"name", "d.png"}, {"url", url}, {"onProgress", kChannel}});
         }},
        {"dependency import", trip() / "inputs" / (core::sha256_hex("source bytes") + ".png"), true,
         {"ok", "ok", "ok"},
         [=, this] {
           return answer_of("import_workflow_dependency",
                            {{"workflowPath", document()},
                             {"name", "dep.png"},
                             {"path", (home_.home / "source.png").string()}});
         }},
        {"download to a file", trip() / "outputs" / "saved.png", true,
         {"ok", "ok", "ok"},
         [=, this] {
           return answer_of("download_url_to_file",
                            {{"url", url}, {"targetPath", (trip() / "outputs" / "saved.png").string()}});
         }},
        {"project import", trip() / "inputs" / "imported.png", false,
         {"ok", "ok", "ok"},
         [=, this] {
           return answer_of("import_project_files",
                            {{"files", {{{"name", "imported.png"}, {"bytes", {1, 2, 3}}}}},
                             {"targetPath", "project|" + trip().string() + "|inputs"}});
         },
         // Project items are reached only below a workflow folder the tree has listed.
         [=, this] { ASSERT_EQ(answer_of("get_workflow_tree", {{"workflowPath", document()}}), "ok"); }},
        {"draft", home_.home / "flows" / ".runtime" / "Draft" / "Draft.zvw", true,
         {"ok", "ok", "ok"},
         [=, this] {
           return answer_of("ensure_workflow_draft",
                            {{"path", (home_.home / "flows" / ".runtime" / "Draft" / "Draft.zvw").string()}});
         }},
        {"package save in place", trip() / "Trip.zvw", true,
         {"ok", "Workflow file '" + document() + "' does not exist.",
          "Workflow path '" + document() + "' is not a file."},
         [=, this] {
           return answer_of("save_workflow_package",
                            {{"source", document()},
                             {"destination", document()},
                             {"content", R"({"kind":"zuvi.workflow","schemaVersion":"1.0"})"}});
         }},
        {"workspace session", app_config / "workspace-session.json", true,
         {"ok", "ok", "ok"},
         [=, this] {
           return answer_of("write_workspace_session",
                            {{"content", R"({"kind":"zuvi-studio.workspace-session","schemaVersion":"1.0"})"}});
         }},
    };
  }

  [[nodiscard]] std::vector<Plant> plants() const {
    return {{"a file elsewhere", home_.outside / "secret.txt"},
            {"nothing yet", home_.outside / "nothing.txt"},
            {"a folder elsewhere", home_.outside / "folder"}};
  }

  TestHome home_;
  MediaServer server_;
};

TEST_F(PlantedLinks, NoWriterFollowsALinkOutOfItsFolder) {
  for (const Writer& writer : writers()) {
    writer.prepare();
    for (std::size_t p = 0; p < plants().size(); ++p) {
      const Plant plant = plants()[p];
      SCOPED_TRACE(writer.name + ", a link to " + plant.kind);
      if (fs::is_symlink(writer.target) || fs::exists(writer.target)) fs::remove(writer.target);
      fs::create_directories(writer.target.parent_path());
      fs::create_symlink(plant.to, writer.target);
      const auto before = snapshot_below(home_.outside);
      const std::vector<std::string> beside = entries_of(writer.target.parent_path());

      const std::string answer = writer.write();
      EXPECT_EQ(answer, writer.answers[p]);
      EXPECT_EQ(snapshot_below(home_.outside), before);
      if (answer == "ok" && writer.writes_at_target) {
        EXPECT_FALSE(fs::is_symlink(writer.target));
        EXPECT_TRUE(fs::is_regular_file(writer.target));
      } else {
        ASSERT_TRUE(fs::is_symlink(writer.target));
        EXPECT_EQ(fs::read_symlink(writer.target), plant.to);
      }
      // A writer that takes a free name adds exactly one file beside the
      // link; one that refuses adds nothing. (One that writes at the name
      // may make what belongs beside it: a draft gets its folders.)
      std::vector<std::string> added;
      std::ranges::set_difference(entries_of(writer.target.parent_path()), beside, std::back_inserter(added));
      if (answer != "ok") {
        EXPECT_EQ(added, std::vector<std::string>{});
      } else if (!writer.writes_at_target) {
        ASSERT_EQ(added.size(), 1u);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(writer.target.parent_path() / added.front())));
        fs::remove(writer.target.parent_path() / added.front());
      }
    }
    // Whatever is left under the name goes; the workflow keeps its document.
    fs::remove(writer.target);
    write_file(trip() / "Trip.zvw", R"({"kind":"zuvi.workflow","schemaVersion":"1.0"})");
  }
  EXPECT_EQ(read_file(home_.outside / "secret.txt"), kElsewhere);
  EXPECT_FALSE(fs::exists(home_.outside / "nothing.txt"));
  EXPECT_TRUE(fs::is_empty(home_.outside / "folder"));
}

}  // namespace
}  // namespace zuvi::test
