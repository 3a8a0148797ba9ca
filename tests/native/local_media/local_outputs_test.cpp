// The local outputs list across workflows, on trees built in a temporary
// folder.
#include "local_media/local_outputs.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/files.hpp"
#include "core/command_reply.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using local_media::LocalOutputEntry;
using nlohmann::json;

// Builds workflow trees with known modification times and checks which files the listing returns,
// in what order, with which metadata, and which paths it passes to the allow callback. The
// fixture's workflow() stamps each output one second after the one before through set_mtime(), so
// newest-first order is known without waiting. list() runs the listing over root_ and records the
// allowed paths in allowed_, while names() and sorted_names() reduce the entries to short text.
// The last test needs no files and checks path normalization alone.
void set_mtime(const fs::path& path, std::time_t seconds, long nanoseconds = 0) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class LocalOutputs : public ::testing::Test {
 protected:
  // A workflow folder holding `document` and an `outputs` folder with
  // `outputs`, each written at the next second; answers the document.
  fs::path workflow(const fs::path& folder, const std::vector<std::string>& outputs = {"a.png"},
                    const std::string& document = "") {
    // Without a given name the document takes the folder's: the folder "Trip" gets "Trip.zvw".
    const std::string name = document.empty() ? folder.filename().string() + ".zvw" : document;
    write_file(folder / name, "{}");
    fs::create_directories(folder / "outputs");
    for (const std::string& output : outputs) {
      // The content is the file's own name, which makes the size predictable: "bare.png" is 8
      // bytes long.
      write_file(folder / "outputs" / output, output);
      // The clock is raised before use and shared by all calls in a test, so the first file gets
      // 1'700'000'001 and files of a later workflow are newer than those of an earlier one.
      set_mtime(folder / "outputs" / output, ++clock_);
    }
    return folder / name;
  }

  // The name given here is free to differ from the output's name, since the join goes by the
  // localPath inside the document: "lost.json" below describes "lost-thumb.png".
  void metadata(const fs::path& folder, const std::string& name, const json& document) {
    write_file(folder / "outputs" / ".zuvi" / "metadata" / "outputs" / name, document.dump(2));
  }

  std::vector<LocalOutputEntry> list(std::optional<std::string> workflow_path = std::nullopt) {
    // Cleared on each run, so after several listings in one test allowed_ speaks for the last one
    // only.
    allowed_.clear();
    return local_media::list_local_outputs(roots_, root_.string(), workflow_path,
                                           [this](const std::string& path) -> std::expected<void, std::string> {
                                             allowed_.push_back(path);
                                             return {};
                                           });
  }

  // "<workflow name>/<file name>" per entry, in reply order.
  std::vector<std::string> names(const std::vector<LocalOutputEntry>& entries) {
    std::vector<std::string> out;
    for (const LocalOutputEntry& entry : entries) out.push_back(entry.workflow_name + "/" + entry.name);
    return out;
  }
  // For tests about which files are found, where the order by time would only be noise.
  std::vector<std::string> sorted_names(std::optional<std::string> workflow_path = std::nullopt) {
    std::vector<std::string> out = names(list(workflow_path));
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir dir_;
  // Built from dir_, so it must stay declared after it. The folder itself is not created here; a
  // test that writes nothing has a missing root.
  fs::path root_ = dir_ / "Workflows";
  projects::WorkflowFileRoots roots_;
  std::vector<std::string> allowed_;
  std::time_t clock_ = 1'700'000'000;
};

TEST_F(LocalOutputs, AMissingRootListsNothing) {
  EXPECT_TRUE(list().empty());
  // A blank path and a path to a missing document add nothing, and neither becomes an error.
  EXPECT_TRUE(list(std::string("  ")).empty());
  EXPECT_TRUE(list((dir_ / "nowhere" / "x.zvw").string()).empty());
  EXPECT_TRUE(allowed_.empty());
}

TEST_F(LocalOutputs, TheWalkFindsWorkflowsWhereTheyMayLie) {
  workflow(root_ / "Trip", {"trip.png"});
  // Found although its parent starts with a dot: folders such as ".cache" and ".git" are skipped
  // by name, not because they are hidden.
  workflow(root_ / ".runtime" / "drafts" / "Draft", {"draft.png"});
  // The capital letter matters: "Inputs" is walked, while "inputs" in the list below is skipped.
  workflow(root_ / "a" / "Inputs" / "Upper", {"upper.png"});
  workflow(root_ / "1" / "2" / "3" / "Four", {"four.png"});        // four levels below the root
  // One level too deep, so "Five" is missing from the expected names while "Four" is there.
  workflow(root_ / "1" / "2" / "3" / "4" / "Five", {"five.png"});  // five levels
  // The document's extension matches in any case, and the workflow's name is still "Caps" without
  // it.
  workflow(root_ / "Caps", {"caps.png"}, "Caps.ZVW");
  for (const char* skipped : {".cache", "inputs", "outputs", "node_modules", ".git"}) {
    workflow(root_ / skipped / "Hidden", {"hidden.png"});
  }
  // A document without `outputs` beside it: the walk goes on below it.
  write_file(root_ / "Loose" / "Loose.zvw", "{}");
  workflow(root_ / "Loose" / "Inner", {"inner.png"});
  // A workflow folder is not entered.
  const fs::path outer = workflow(root_ / "Outer", {"outer.png"});
  workflow(outer.parent_path() / "Nested", {"nested.png"});
  // A folder named like a document is no document.
  fs::create_directories(root_ / "Fake" / "Fake.zvw");
  // With this folder present, the only thing that keeps fake.png out is that Fake.zvw is not a
  // regular file.
  fs::create_directories(root_ / "Fake" / "outputs");
  write_file(root_ / "Fake" / "outputs" / "fake.png", "f");

  EXPECT_EQ(sorted_names(), (std::vector<std::string>{"Caps/caps.png", "Draft/draft.png", "Four/four.png",
                                                      "Inner/inner.png", "Outer/outer.png", "Trip/trip.png",
                                                      "Upper/upper.png"}));
}

// A document directly in the root ends the walk there, so Sub is not reported. The workflow is
// called "Root" after its document, not "Workflows" after the folder.
TEST_F(LocalOutputs, TheRootItselfCanBeTheWorkflow) {
  workflow(root_, {"root.png"}, "Root.zvw");
  workflow(root_ / "Sub", {"sub.png"});
  EXPECT_EQ(sorted_names(), (std::vector<std::string>{"Root/root.png"}));
}

TEST_F(LocalOutputs, OfTwoDocumentsTheFirstListedCounts) {
  workflow(root_ / "Two", {"x.png"}, "A.zvw");
  write_file(root_ / "Two" / "B.zvw", "{}");
  // Whichever the folder listing gives first, not the one that sorts first.
  auto directory = platform::Directory::open(root_ / "Two");
  ASSERT_TRUE(directory);
  std::string listed_first;
  // The order of a directory listing depends on the file system, so the expected document is read
  // from a listing here instead of being fixed to A.zvw or B.zvw.
  for (const platform::DirectoryEntry& entry : directory->read_all().entries) {
    if (entry.name.ends_with(".zvw")) {
      listed_first = entry.name;
      break;
    }
  }
  const std::string document = (root_ / "Two" / listed_first).string();
  EXPECT_EQ(local_media::find_workflow_files(root_.string()), std::vector<std::string>{document});
  const auto entries = list();
  // Two documents share one outputs folder, yet x.png is listed once, under the document that was
  // chosen.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].workflow_path, document);
}

TEST_F(LocalOutputs, AGivenWorkflowIsAddedOnce) {
  workflow(root_ / "Trip", {"trip.png"});
  // Written second, so else.png is stamped a second after trip.png; the order check at the end of
  // this test relies on that.
  const fs::path outside = workflow(dir_ / "Elsewhere", {"else.png"});
  EXPECT_EQ(sorted_names(outside.string()), (std::vector<std::string>{"Elsewhere/else.png", "Trip/trip.png"}));
  // Another spelling of the document the walk already found. Compared as raw text it would count
  // as a second workflow and list trip.png twice.
  const std::string doubled = root_.string() + "//Trip/./Trip.zvw";
  EXPECT_EQ(sorted_names(doubled), (std::vector<std::string>{"Trip/trip.png"}));
  // Across workflows the newest file comes first, whichever workflow holds it.
  EXPECT_EQ(names(list(outside.string())), (std::vector<std::string>{"Elsewhere/else.png", "Trip/trip.png"}));
}

TEST_F(LocalOutputs, TheNewestSixHundredAreKept) {
  std::vector<std::string> files;
  // The files are stamped in this order, so f0.png is the oldest and f600.png the newest. With 601
  // files and 600 kept, exactly f0.png drops out.
  for (int i = 0; i < 601; ++i) files.push_back("f" + std::to_string(i) + ".png");
  workflow(root_ / "Many", files);
  const auto entries = list();
  ASSERT_EQ(entries.size(), 600u);
  EXPECT_EQ(entries.front().name, "f600.png");
  EXPECT_EQ(entries.back().name, "f1.png");
  // clock_ still holds the second given to the last file written, here turned into milliseconds.
  EXPECT_EQ(entries.front().modified_at_ms, static_cast<std::uint64_t>(clock_) * 1000);
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.modified_at_ms > b.modified_at_ms;
  }));
  // Files are allowed only after the cut to 600: the one that fell out must not be opened to the
  // page either.
  EXPECT_EQ(allowed_.size(), 600u);
  EXPECT_EQ(std::find(allowed_.begin(), allowed_.end(), (root_ / "Many" / "outputs" / "f0.png").string()),
            allowed_.end());
}

TEST_F(LocalOutputs, MetadataJoinsEachFileWithItsDocument) {
  const fs::path trip = root_ / "Trip";
  workflow(trip, {"bare.png", "full.png", "blank.png", "lost-thumb.png", "twice.png", "full_thumbnail.jpg"});
  // One nanosecond short of the next second. The expected 1'700'000'000'999 shows that
  // milliseconds are cut off, not rounded up to 1'700'000'001'000.
  set_mtime(trip / "outputs" / "bare.png", 1'700'000'000, 999'999'999);
  // The model name and the remote key carry spaces around them, which the entry must not keep.
  metadata(trip, "full.json",
           {{"asset",
             {{"localPath", "outputs/full.png"},
              {"localFrames", {{"thumbnailPath", "outputs/full_thumbnail.jpg"}}},
              {"modelName", "  painter  "},
              {"remote", {{"key", " uploads/full.png "}}}}}});
  // Values that are empty or only spaces count as absent, but the file is still joined with this
  // document.
  metadata(trip, "blank.json",
           {{"asset", {{"localPath", "outputs/blank.png"}, {"modelName", ""}, {"remote", {{"key", "   "}}}}}});
  // The named thumbnail does not exist. Only the thumbnail is dropped; the entry and its metadata
  // path stay.
  metadata(trip, "lost.json",
           {{"asset", {{"localPath", "outputs/lost-thumb.png"}, {"localFrames", {{"thumbnailPath", "outputs/no.jpg"}}}}}});
  // Valid JSON of the wrong shape. Neither this nor the torn file after it may stop the other
  // documents from being read.
  metadata(trip, "broken.json", json::array());
  write_file(trip / "outputs" / ".zuvi" / "metadata" / "outputs" / "torn.json", "{\"asset\":");
  // An "asset" that is not an object does not send the reader back to the top-level localPath, so
  // bare.png must end up without a metadata path.
  metadata(trip, "top-level-only.json", {{"asset", 1}, {"localPath", "outputs/bare.png"}});
  // Two documents for one file: the later listed decides.
  metadata(trip, "twice-1.json", {{"asset", {{"localPath", "outputs/twice.png"}, {"modelName", "one"}}}});
  metadata(trip, "twice-2.json", {{"asset", {{"localPath", "outputs/twice.png"}, {"modelName", "two"}}}});

  std::string later_twice;
  // The loop keeps the last matching name, because which of the two documents is listed later
  // depends on the file system.
  for (const auto& entry : fs::directory_iterator(trip / "outputs" / ".zuvi" / "metadata" / "outputs")) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("twice-")) later_twice = name;
  }

  const auto entries = list();
  std::map<std::string, json> by_name;
  // Compared as JSON because an unset optional value has to be missing from the text, which the
  // checks with contains() rely on.
  for (const LocalOutputEntry& entry : entries) by_name[entry.name] = json::parse(zuvi::to_json_text(entry));
  const std::string metadata_folder = (trip / "outputs" / ".zuvi" / "metadata" / "outputs").string();

  // The whole object is compared, so a stray key, modelName, thumbnailPath or metadataPath would
  // fail here as well.
  EXPECT_EQ(by_name["bare.png"], (json{{"path", (trip / "outputs" / "bare.png").string()},
                                       {"name", "bare.png"},
                                       {"kind", "image"},
                                       {"sizeBytes", 8},
                                       {"modifiedAtMs", 1'700'000'000'999},
                                       {"workflowPath", (trip / "Trip.zvw").string()},
                                       {"workflowName", "Trip"}}));
  EXPECT_EQ(by_name["full.png"]["key"], "uploads/full.png");
  EXPECT_EQ(by_name["full.png"]["thumbnailPath"], (trip / "outputs" / "full_thumbnail.jpg").string());
  EXPECT_EQ(by_name["full.png"]["modelName"], "painter");
  EXPECT_EQ(by_name["full.png"]["metadataPath"], metadata_folder + "/full.json");
  EXPECT_EQ(by_name["blank.png"]["metadataPath"], metadata_folder + "/blank.json");
  EXPECT_FALSE(by_name["blank.png"].contains("key"));
  EXPECT_FALSE(by_name["blank.png"].contains("modelName"));
  EXPECT_EQ(by_name["lost-thumb.png"]["metadataPath"], metadata_folder + "/lost.json");
  EXPECT_FALSE(by_name["lost-thumb.png"].contains("thumbnailPath"));
  EXPECT_EQ(by_name["twice.png"]["metadataPath"], metadata_folder + "/" + later_twice);
  EXPECT_EQ(by_name["twice.png"]["modelName"], later_twice == "twice-2.json" ? "two" : "one");
  EXPECT_EQ(by_name.size(), 5u);  // the thumbnail beside full.png is no entry

  // Exactly the listed files and the one thumbnail were allowed.
  std::vector<std::string> expected;
  // Paths are allowed in the order of the entries, and a thumbnail directly follows its file. Five
  // files and one thumbnail make the six calls.
  for (const LocalOutputEntry& entry : entries) {
    expected.push_back(entry.path);
    if (entry.thumbnail_path) expected.push_back(*entry.thumbnail_path);
  }
  EXPECT_EQ(allowed_, expected);
  EXPECT_EQ(allowed_.size(), 6u);
}

TEST_F(LocalOutputs, ThumbnailsOutsideTheWorkflowAreNeverAllowed) {
  const fs::path trip = root_ / "Trip";
  workflow(trip, {"cat.png"});
  write_file(dir_ / "secret.jpg", "s");
  // The link lies inside outputs and has an ordinary thumbnail name, but it leads to a file
  // outside the workflow.
  fs::create_symlink(dir_ / "secret.jpg", trip / "outputs" / "cat_thumbnail.jpg");
  // The scoped form of a top-level document is not rewritten on reading.
  metadata(trip, "scoped.json",
           {{"localPath", "outputs/cat.png"},
            {"localFrames", {{"thumbnailPath", "project|" + dir_.path().string() + "|secret.jpg"}}}});
  auto entries = list();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FALSE(entries[0].thumbnail_path);
  // Overwrites the same document with one that names the link. The path looks as if it were inside
  // the workflow, so it is rejected by where it leads.
  metadata(trip, "scoped.json",
           {{"asset", {{"localPath", "outputs/cat.png"}, {"localFrames", {{"thumbnailPath", "outputs/cat_thumbnail.jpg"}}}}}});
  entries = list();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FALSE(entries[0].thumbnail_path);
  EXPECT_EQ(entries[0].metadata_path, (trip / "outputs" / ".zuvi" / "metadata" / "outputs" / "scoped.json").string());
  EXPECT_EQ(allowed_, (std::vector<std::string>{(trip / "outputs" / "cat.png").string()}));
}

// Only text is changed and no file is looked at. A ".." stays, since removing it could name
// another file where the folder before it is a link. Letter case stays too, and a byte that is not
// valid UTF-8 becomes the replacement character U+FFFD.
TEST(NormalizePathText, CollapsesRepeatedSeparatorsAndDotComponents) {
  struct Case {
    std::string path;
    std::string normalized;
  };
  const std::vector<Case> cases = {
      {"/a//b/./c.zvw", "/a/b/c.zvw"}, {"/a/b/c.zvw", "/a/b/c.zvw"}, {"//a/B", "/a/B"},
      {"/a/../b", "/a/../b"},          {"/", "/"},                   {"/a/b\xFF", "/a/b\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(local_media::normalize_path_text(c.path), c.normalized) << c.path;
}

}  // namespace
}  // namespace zuvi::test
