// Every writer that puts a file into a workflow, a cache or a data folder of
// the application, with a link planted under the name it writes: a link to a
// file elsewhere, a link that leads nowhere yet, and a link to a folder. The
// writer that followed such a link would overwrite the file it leads to, or
// create one where a dangling link points: nothing outside may change, the
// link is replaced or left alone, and every call answers as it would without
// the link. (The update download's record has its own such test beside the
// download cache's lock.) Side by side, the two commands whose path the user
// chose in a Save dialog: outside those folders they write through a link
// the user keeps.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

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
        // The two commands whose path the user chose keep the replace rule
        // inside the application's own folders (and in a workflow, above).
        {"text write into the app's own folder", app_config / "exported.json", true,
         {"ok", "ok", "ok"},
         [=, this] {
           return answer_of("write_text_file", {{"path", (app_config / "exported.json").string()}, {"content", "x"}});
         }},
        {"download to a file in the app's cache folder", home_.cache / "studio.zuvi.desktop" / "saved.png", true,
         {"ok", "ok", "ok"},
         [=, this] {
           return answer_of("download_url_to_file",
                            {{"url", url}, {"targetPath", (home_.cache / "studio.zuvi.desktop" / "saved.png").string()}});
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

// Side by side with the above: the two commands whose path the user chose in
// a Save dialog, outside any workflow and the application's own folders,
// write through a link there, as the path is resolved through its links:
// the link stays, the file it leads to gets the content (staged beside it,
// so a download cut short leaves it as it was), and a link that leads to no
// file is refused before any request.
TEST_F(PlantedLinks, AUserChosenTargetIsWrittenThroughItsLink) {
  struct Command {
    std::string name;
    std::string content;  // what lands in the file
    std::function<std::string(const fs::path&)> write;
  };
  const std::string url = server_.url("/m.png");
  const std::vector<Command> commands = {
      {"text write", "layout", [this](const fs::path& target) {
         return answer_of("write_text_file", {{"path", target.string()}, {"content", "layout"}});
       }},
      {"download to a file", kBody, [this, url](const fs::path& target) {
         return answer_of("download_url_to_file", {{"url", url}, {"targetPath", target.string()}});
       }},
  };
  const fs::path chosen = home_.home / "Documents" / "chosen.json";
  const fs::path synced = home_.outside / "synced.json";
  ASSERT_EQ(::mkfifo((home_.outside / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string link;
    fs::path to;
    std::string error;  // empty: written through
  };
  const std::vector<Case> cases = {
      {"a link to a file elsewhere", synced, ""},
      {"a relative link to a link to it", "chosen-too.json", ""},
      {"a link that leads nowhere", home_.outside / "nothing.json", "No such file or directory (os error 2)"},
      {"a link to a folder", home_.outside / "folder", "Is a directory (os error 21)"},
      {"a link loop", chosen, "Too many levels of symbolic links (os error 40)"},
      {"a link to a FIFO", home_.outside / "fifo", "Invalid argument (os error 22)"},
  };
  fs::create_directories(chosen.parent_path());
  fs::create_symlink(synced, chosen.parent_path() / "chosen-too.json");
  for (const Command& command : commands) {
    for (const Case& c : cases) {
      SCOPED_TRACE(command.name + ", " + c.link);
      write_file(synced, "old content");
      fs::remove(chosen);
      fs::create_symlink(c.to, chosen);
      const int requests = server_.total_hits();
      const std::string answer = command.write(chosen);
      ASSERT_TRUE(fs::is_symlink(chosen));
      EXPECT_EQ(fs::read_symlink(chosen), c.to);
      if (c.error.empty()) {
        EXPECT_EQ(answer, "ok");
        EXPECT_EQ(read_file(synced), command.content);
      } else {
        EXPECT_EQ(answer, "Failed to write '" + chosen.string() + "': " + c.error);
        EXPECT_EQ(read_file(synced), "old content");
        if (command.name == "download to a file") {
          EXPECT_EQ(server_.total_hits(), requests);
        }
      }
    }
  }
  EXPECT_FALSE(fs::exists(home_.outside / "nothing.json"));
  EXPECT_TRUE(fs::is_empty(home_.outside / "folder"));
  EXPECT_TRUE(fs::is_fifo(home_.outside / "fifo"));

  // A download cut short through the link leaves the file it leads to as it
  // was, with nothing staged beside it.
  server_.route("/cut.png", MediaResponse::raw_reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello"));
  write_file(synced, "old content");
  fs::remove(chosen);
  fs::create_symlink(synced, chosen);
  EXPECT_EQ(answer_of("download_url_to_file", {{"url", server_.url("/cut.png")}, {"targetPath", chosen.string()}}),
            "Failed to read downloaded media: transfer closed with 5 bytes remaining to read");
  EXPECT_TRUE(fs::is_symlink(chosen));
  EXPECT_EQ(read_file(synced), "old content");
  EXPECT_EQ(entries_of(home_.outside), (std::vector<std::string>{"fifo", "folder", "secret.txt", "synced.json"}));
  EXPECT_EQ(entries_of(chosen.parent_path()), (std::vector<std::string>{"chosen-too.json", "chosen.json"}));
  EXPECT_EQ(read_file(home_.outside / "secret.txt"), kElsewhere);
}

// A workflow folder is any folder the studio opens a `.zvw` document in,
// whatever the folder is named and however the path reaches it: a link
// planted there under the name a user-chosen write gives its file is
// replaced, and the file it leads to stays as it was. Outside every
// workflow, the user's own link is written through, as above.
TEST_F(PlantedLinks, AChosenPathInAnyWorkflowFolderReplacesTheLinkThere) {
  const fs::path flows = home_.home / "flows";
  const auto make_workflow = [](const fs::path& folder, const std::string& document) {
    fs::create_directories(folder / "inputs");
    fs::create_directories(folder / "outputs");
    write_file(folder / document, R"({"kind":"zuvi.workflow","schemaVersion":"1.0"})");
  };
  make_workflow(flows / "flow copy", "flow.zvw");
  fs::copy(trip(), flows / "Trip (2)", fs::copy_options::recursive);
  make_workflow(flows / "Loud", "Loud.ZVW");
  // A document alone, without the folders the studio needs to open it.
  write_file(flows / "Bare" / "Bare.zvw", "{}");
  make_workflow(home_.home / "Lookalike", ".zvw");
  write_file(home_.home / "Lookalike" / "flow.zvw.bak", "");
  fs::create_directory(home_.home / "Lookalike" / "folder.zvw");
  fs::create_directory_symlink(flows / "flow copy", home_.outside / "shortcut");
  fs::create_directory_symlink(trip() / "outputs", home_.outside / "outputs-link");
  write_file(flows / "Linked out" / "flow.zvw", "{}");
  fs::create_directories(flows / "Linked out" / "inputs");
  fs::create_directories(home_.outside / "real outputs");
  fs::create_directory_symlink(home_.outside / "real outputs", flows / "Linked out" / "outputs");
  // Opened, then its empty `inputs` dropped (a version-control pull, an
  // archive): the studio goes on saving and writing outputs there.
  make_workflow(flows / "Pulled", "Pulled.zvw");
  ASSERT_EQ(answer_of("get_workflow_tree", {{"workflowPath", (flows / "Pulled" / "Pulled.zvw").string()}}), "ok");
  fs::remove(flows / "Pulled" / "inputs");
  fs::create_directories(flows / "No inputs" / "outputs");
  write_file(flows / "No inputs" / "flow.zvw", "{}");
  // A stray document high up, in the home folder itself.
  write_file(home_.home / "x.zvw", "{}");

  struct Case {
    std::string folder;
    fs::path target;
    bool replaced;  // otherwise written through
  };
  const std::vector<Case> cases = {
      {"a workflow folder named after its document", trip() / "outputs" / "layout.json", true},
      {"a renamed workflow folder", flows / "flow copy" / "outputs" / "layout.json", true},
      {"a copied workflow folder", flows / "Trip (2)" / "outputs" / "layout.json", true},
      {"a document with an upper-case extension", flows / "Loud" / "outputs" / "layout.json", true},
      {"a link to a workflow folder on the way", home_.outside / "shortcut" / "outputs" / "layout.json", true},
      {"a link to a workflow's outputs on the way", home_.outside / "outputs-link" / "layout.json", true},
      {"a workflow whose outputs is a link out of it", flows / "Linked out" / "outputs" / "layout.json", true},
      {"a nested subfolder of outputs", flows / "flow copy" / "outputs" / "exports" / "deep" / "layout.json", true},
      {"a workflow whose inputs went missing after it was opened", flows / "Pulled" / "outputs" / "layout.json", true},
      {"the document and outputs alone", flows / "No inputs" / "outputs" / "layout.json", true},
      {"the folder of a workflow without inputs", flows / "No inputs" / "layout.json", true},
      {"a folder of no workflow, below a stray document", home_.home / "Documents" / "layout.json", false},
      {"the folder that holds workflow folders", flows / "layout.json", false},
      {"a folder of names that only look like documents", home_.home / "Lookalike" / "layout.json", false},
      {"a document alone, without the workflow's folders", flows / "Bare" / "layout.json", false},
  };
  const fs::path elsewhere = home_.outside / "layout.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    write_file(elsewhere, "kept elsewhere");
    fs::create_directories(c.target.parent_path());
    fs::create_symlink(elsewhere, c.target);

    EXPECT_EQ(answer_of("write_text_file", {{"path", c.target.string()}, {"content", "layout"}}), "ok");
    if (c.replaced) {
      EXPECT_EQ(read_file(elsewhere), "kept elsewhere");
      EXPECT_FALSE(fs::is_symlink(c.target));
      EXPECT_EQ(read_file(c.target), "layout");
    } else {
      EXPECT_EQ(read_file(elsewhere), "layout");
      ASSERT_TRUE(fs::is_symlink(c.target));
      EXPECT_EQ(fs::read_symlink(c.target), elsewhere);
    }
    fs::remove(c.target);
  }
}

}  // namespace
}  // namespace zuvi::test
