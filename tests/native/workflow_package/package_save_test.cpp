/*
 * Checks saving a workflow package and the reference check that guards it, using real files in
 * temporary folders. A save to the same document replaces just that file, while a save elsewhere
 * builds a new package with copies of inputs and outputs. The save tests compare folder snapshots
 * from before and after, so a refused or failed save must leave neither a new folder nor staging
 * remains. The reference tests call the check directly with small JSON records and whole document
 * texts, which pins the accepted paths, the error texts and the order in which references are
 * visited.
 */
#include "workflow_package/package_save.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json_read.hpp"
#include "core/os_error.hpp"
#include "projects/child_process.hpp"
#include "support/temp_dir.hpp"
#include "workflow_package/dependencies.hpp"

namespace zuvi::workflow_package {
namespace {

namespace fs = std::filesystem;
using test::entries_of;
using test::read_file;
using test::snapshot_below;
using test::write_file;

// A document that references one input, one output and a metadata file.
const std::string kDocument = R"({
  "kind": "zuvi.workflow",
  "schemaVersion": "1.0",
  "assets": [{"path": "inputs/a.png", "metadataPath": "outputs/.zuvi/metadata/outputs/o.json"}],
  "graph": {"nodes": [{"directInputAssets": {"image": [{"path": "outputs/b.png"}]}}]}
})";

// For inputs/gone.png this gives {"assets":[{"path":"inputs/gone.png"}],"kind":"zuvi.workflow"}.
// The brace depth matters: with one pair fewer, assets would become an object, whose contents the
// check ignores, and the missing file would go unreported.
std::string document_with_asset_path(const std::string& path) {
  return nlohmann::json{{"kind", "zuvi.workflow"}, {"assets", {{{"path", path}}}}}.dump();
}

class PackageSave : public ::testing::Test {
 protected:
  // Builds a source package holding every file that kDocument references. Its own document is
  // deliberately not JSON: saves from it still succeed, so only the new text is validated. Mode
  // 0640 on b.png gives the copy test a recognisable value to look for.
  void SetUp() override {
    write_file(source() / "Trip.zvw", "old document");
    write_file(source() / "inputs" / "a.png", "input");
    write_file(source() / "outputs" / "b.png", "output");
    write_file(source() / "outputs" / ".zuvi" / "metadata" / "outputs" / "o.json", "{}");
    ::chmod((source() / "outputs" / "b.png").c_str(), 0640);
  }

  [[nodiscard]] fs::path flows() const { return temp_.path() / "Flows"; }
  [[nodiscard]] fs::path source() const { return flows() / "Trip"; }
  [[nodiscard]] std::string document() const { return (source() / "Trip.zvw").string(); }

  // Nothing of a save is left in `folder`: no staging folder.
  static void expect_no_staging(const fs::path& folder) {
    // Looks only at direct entries of the folder, which is where a staging folder for a new
    // package would stand beside its destination.
    for (const std::string& name : entries_of(folder)) EXPECT_FALSE(name.starts_with(".workflow-save-")) << name;
  }

  test::TempDir temp_;
};

TEST_F(PackageSave, InPlaceReplacesOnlyTheDocument) {
  const auto before = snapshot_below(source());
  fs::create_directories(temp_.path() / "elsewhere");
  // The link points at the Flows folder, so a path through it reaches the same document although
  // its text shares no folder with the original spelling.
  fs::create_symlink(flows(), temp_.path() / "elsewhere" / "link");
  // The same text, and other spellings of the same file.
  const std::vector<std::string> destinations = {
      document(),
      (source() / "." / "Trip.zvw").string(),
      (temp_.path() / "elsewhere" / "link" / "Trip" / "Trip.zvw").string(),
  };
  // After the first round the document already holds the new text. The later rounds mainly show
  // that another spelling is recognised as the same file, instead of being refused because its
  // folder already exists.
  for (const std::string& destination : destinations) {
    SCOPED_TRACE(destination);
    auto saved = save_workflow_package(document(), destination, kDocument);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(read_file(document()), kDocument);
    auto after = snapshot_below(source());
    // Puts the old text back in the snapshot, not on disk. The two maps are then equal only if no
    // other entry was added, removed or changed.
    after["Trip.zvw"] = "file:old document";
    EXPECT_EQ(after, before);
  }
  EXPECT_EQ(entries_of(flows()), std::vector<std::string>{"Trip"});
}

TEST_F(PackageSave, NewPackageCopiesInputsAndOutputsAndLeavesTheSourceAlone) {
  const auto before = snapshot_below(source());
  auto saved = save_workflow_package(document(), (flows() / "Trip2.zvw").string(), kDocument);
  ASSERT_TRUE(saved) << saved.error();
  const fs::path copy = flows() / "Trip2";
  EXPECT_EQ(*saved, (copy / "Trip2.zvw").string());

  // The expected copy is the source snapshot with its document exchanged for the new name and
  // text. Every other entry must match, including hidden metadata below outputs.
  auto expected = before;
  expected.erase("Trip.zvw");
  expected["Trip2.zvw"] = "file:" + kDocument;
  EXPECT_EQ(snapshot_below(copy), expected);
  // These three bits are the 0640 set in the fixture, so the copy must carry the file's mode and
  // not take the default for new files.
  EXPECT_EQ(fs::status(copy / "outputs" / "b.png").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::last_write_time(copy / "inputs" / "a.png"), fs::last_write_time(source() / "inputs" / "a.png"));
  // The source must still hold its old document: the new text goes into the new package alone.
  EXPECT_EQ(snapshot_below(source()), before);
  expect_no_staging(flows());
}

TEST_F(PackageSave, ADraftSavedElsewhereStaysWhereItIs) {
  const fs::path draft = temp_.path() / "W" / ".runtime" / "Draft";
  write_file(draft / "Draft.zvw", "{}");
  write_file(draft / "outputs" / "b.png", "output");
  fs::create_directories(draft / "inputs");
  const auto before = snapshot_below(draft);
  // References only the output that this draft has. kDocument would fail here, because the draft
  // contains neither inputs/a.png nor the metadata file.
  const std::string text = R"({"kind":"zuvi.workflow","assets":[{"path":"outputs/b.png"}]})";
  auto saved = save_workflow_package((draft / "Draft.zvw").string(), (flows() / "Kept.zvw").string(), text);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read_file(flows() / "Kept" / "outputs" / "b.png"), "output");
  EXPECT_EQ(snapshot_below(draft), before);
}

// A destination inside the current workflow is refused before its folder is
// made: not even an empty container is left behind there.
TEST_F(PackageSave, RefusedDestinations) {
  write_file(flows() / "Other" / "Other.zvw", "other");
  // Makes a path that looks like a neighbour of the source but leads into its inputs folder.
  // Comparing path text alone would accept it.
  fs::create_directory_symlink(source() / "inputs", flows() / "into");
  struct Case {
    std::string destination;
    std::string answer;
  };
  // The inside-the-source cases cover a direct child, several missing levels and a way in through
  // a link, so the check has to resolve the existing part of a path even when the rest is missing.
  // Other.zvw and Other/Other.zvw get the same answer because both normalise to the same package
  // folder.
  const std::vector<Case> cases = {
      {(source() / "Sub.zvw").string(), "Choose a destination outside the current workflow folder."},
      {(source() / "deeper" / "Sub.zvw").string(), "Choose a destination outside the current workflow folder."},
      {(source() / "a" / "b" / "c" / "Sub.zvw").string(), "Choose a destination outside the current workflow folder."},
      {(flows() / "into" / "new" / "Sub.zvw").string(), "Choose a destination outside the current workflow folder."},
      // Where a missing folder is climbed out of again, the place cannot be
      // told before it is made.
      {(source() / "gone" / ".." / ".." / "Elsewhere" / "Sub.zvw").string(), core::os_error_text(ENOENT)},
      {(flows() / "Other" / "Other.zvw").string(),
       "Choose a new workflow folder; '" + (flows() / "Other").string() + "' already exists."},
      {(flows() / "Other.zvw").string(),
       "Choose a new workflow folder; '" + (flows() / "Other").string() + "' already exists."},
      {(flows() / "Trip2.txt").string(), "Workflow files must use .zvw."},
      {"relative/Trip2.zvw", "Workflow save path must be absolute."},
  };
  // Taken after Other and the link are made, so both belong to the expected state. It spans the
  // source package and its neighbours alike.
  const auto before = snapshot_below(flows());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    auto saved = save_workflow_package(document(), c.destination, kDocument);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), c.answer);
    // Checked inside the loop, so that a stray folder is reported under the destination that
    // caused it.
    EXPECT_EQ(snapshot_below(flows()), before);
  }
  EXPECT_EQ(read_file(flows() / "Other" / "Other.zvw"), "other");
  EXPECT_EQ(read_file(document()), "old document");
}

TEST_F(PackageSave, AMissingDependencyLeavesNoNewFolderAndNoStaging) {
  // The referenced file lies under an allowed folder name but does not exist, so this exercises
  // the missing half of the error and not the external half.
  const std::string text = document_with_asset_path("inputs/gone.png");
  auto saved = save_workflow_package(document(), (flows() / "Trip2.zvw").string(), text);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Missing or external workflow dependency: inputs/gone.png");
  EXPECT_EQ(entries_of(flows()), std::vector<std::string>{"Trip"});
  // In place too, and the old document stays.
  EXPECT_EQ(save_workflow_package(document(), document(), text).error(),
            "Missing or external workflow dependency: inputs/gone.png");
  // The check has to run before the document is replaced, otherwise a refused in-place save would
  // already have lost the old text.
  EXPECT_EQ(read_file(document()), "old document");
}

TEST_F(PackageSave, LinksRefuseANewPackageButNotAnInPlaceSave) {
  fs::create_directories(source() / "outputs" / "deep");
  // Placed two levels down, so the scan must descend to find it. The link leads to a folder that
  // contains the package itself: following it would copy foreign files and come round to the
  // source again.
  fs::create_symlink(temp_.path(), source() / "outputs" / "deep" / "out");
  auto saved = save_workflow_package(document(), (flows() / "Trip2.zvw").string(), kDocument);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Linked files cannot be packaged: " + (source() / "outputs" / "deep" / "out").string());
  EXPECT_EQ(entries_of(flows()), std::vector<std::string>{"Trip"});

  // An in-place save copies neither inputs nor outputs, so the link that blocked the new package
  // is no obstacle here.
  auto in_place = save_workflow_package(document(), document(), kDocument);
  ASSERT_TRUE(in_place) << in_place.error();
  EXPECT_EQ(read_file(document()), kDocument);
}

TEST_F(PackageSave, SpecialFilesAreRefusedAtOnce) {
  const fs::path fifo = source() / "outputs" / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Opening a FIFO for reading normally waits for a writer, and none exists here. The time bound
  // shows that the entry was refused by its type and not opened for copying.
  const auto started = std::chrono::steady_clock::now();
  auto saved = save_workflow_package(document(), (flows() / "Trip2.zvw").string(), kDocument);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Special files cannot be packaged: " + fifo.string());
  // Has to go before the next save, which could otherwise stop at the pipe again and not reach the
  // socket.
  fs::remove(fifo);

  // A socket, the other special file a user can make.
  const fs::path socket_path = source() / "inputs" / "sock";
  const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket_fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Socket addresses have a small fixed path field. The strict comparison keeps one byte for the
  // terminator, which is already zero because the structure was value-initialised.
  ASSERT_LT(socket_path.string().size(), sizeof address.sun_path);
  socket_path.string().copy(address.sun_path, sizeof address.sun_path - 1);
  // Binding is what creates the socket's entry in the folder. No listener or connection is needed
  // for the scan to meet it.
  ASSERT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(save_workflow_package(document(), (flows() / "Trip3.zvw").string(), kDocument).error(),
            "Special files cannot be packaged: " + socket_path.string());
  ::close(socket_fd);
  EXPECT_EQ(entries_of(flows()), std::vector<std::string>{"Trip"});
}

TEST_F(PackageSave, AFailureAfterStagingRemovesTheStagingFolder) {
  set_save_failure_before_rename(EIO);
  auto saved = save_workflow_package(document(), (flows() / "Trip2.zvw").string(), kDocument);
  // Cleared before the first ASSERT, since a failed ASSERT returns from the test and would leave
  // the failure armed for later saves.
  set_save_failure_before_rename(0);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), core::os_error_text(EIO));
  // The injected error comes after the copy has been staged, so this listing shows the cleanup and
  // not merely an early refusal.
  EXPECT_EQ(entries_of(flows()), std::vector<std::string>{"Trip"});
}

TEST_F(PackageSave, InPlaceSaveThatCannotBeWrittenKeepsTheOldDocument) {
  const std::string big(64 * 1024, 'x');
  // Valid JSON of the right kind without any reference, so it passes validation and can fail only
  // while being written. Its 65,573 bytes are far above the 4,096-byte limit.
  const std::string text = R"({"kind":"zuvi.workflow","padding":")" + big + "\"}";
  const std::string answer = test::run_with_file_size_limit(4096, [&] {
    auto saved = save_workflow_package(document(), document(), text);
    // Both outcomes are reduced to one string, so an unexpected success shows up as "saved" in the
    // comparison below.
    return saved ? std::string("saved") : saved.error();
  });
  EXPECT_EQ(answer, core::os_error_text(EFBIG));
  EXPECT_EQ(read_file(document()), "old document");
  // The old text alone would not reveal a partly written temporary file left beside it; the full
  // listing does.
  EXPECT_EQ(entries_of(source()), (std::vector<std::string>{"Trip.zvw", "inputs", "outputs"}));
}

TEST_F(PackageSave, TheSourceMustBeAnExistingDocument) {
  EXPECT_EQ(save_workflow_package((flows() / "Gone.zvw").string(), (flows() / "New.zvw").string(), kDocument).error(),
            "Workflow file '" + (flows() / "Gone.zvw").string() + "' does not exist.");
  // The empty source is reported as a workflow path, unlike an empty save path, so the wording
  // tells which argument was wrong.
  EXPECT_EQ(save_workflow_package("", (flows() / "New.zvw").string(), kDocument).error(), "Workflow path is empty.");
}

// --- the reference check ------------------------------------------------------

class References : public ::testing::Test {
 protected:
  // The temporary root serves as the package folder. It needs no document, because the check
  // receives JSON directly. The directory called folder.png separates testing for a file from
  // testing for mere existence or an extension.
  void SetUp() override {
    write_file(temp_.path() / "inputs" / "in.png", "i");
    write_file(temp_.path() / "outputs" / "a.png", "a");
    write_file(temp_.path() / "outputs" / ".zuvi" / "metadata" / "outputs" / "o.json", "{}");
    fs::create_directories(temp_.path() / "outputs" / "folder.png");
  }
  [[nodiscard]] std::string folder() const { return temp_.path().string(); }
  test::TempDir temp_;
};

TEST_F(References, AcceptedWhenInsideThePackageAndAFile) {
  struct Case {
    std::string reference;
    bool accepted;
  };
  // Backslashes, doubled slashes and an inner "." are tolerated. An absolute path, any "..", or a
  // leading "." is refused even where it would reach the existing a.png. The last case passes its
  // length, 13 + 1 + 4 = 18, to keep the bytes after the NUL; without it the string would end at
  // 13 and equal the accepted first case.
  const std::vector<Case> cases = {
      {"outputs/a.png", true},
      {"outputs\\a.png", true},
      {"outputs//a.png", true},
      {"outputs/./a.png", true},
      {"inputs/in.png", true},
      {"outputs/.zuvi/metadata/outputs/o.json", true},
      {folder() + "/outputs/a.png", false},
      {"outputs/../outputs/a.png", false},
      {"./outputs/a.png", false},
      {"", false},
      {"Outputs/a.png", false},
      {"INPUTS/in.png", false},
      {"C:\\outputs\\a.png", false},
      {"\\\\server\\share\\outputs\\a.png", false},
      {"other/a.png", false},
      {"outputs", false},
      {"outputs/folder.png", false},
      {"outputs/gone.png", false},
      {std::string("outputs/a.png\0.txt", 18), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    const nlohmann::json record = {{"path", c.reference}};
    auto checked = check_workflow_dependency(folder(), record);
    EXPECT_EQ(checked.has_value(), c.accepted);
    if (!checked) {
      // The error repeats the reference as written, with its backslashes and separators unchanged.
      EXPECT_EQ(checked.error(), "Missing or external workflow dependency: " + c.reference);
    }
  }
}

TEST_F(References, EveryReferenceMemberIsCheckedAndOthersAreNot) {
  for (const char* key : {"path", "projectPath", "metadataPath", "thumbnailPath", "firstFramePath", "lastFramePath"}) {
    SCOPED_TRACE(key);
    // The same missing file is used under each key, so an accepted record means that the key was
    // not looked at.
    EXPECT_FALSE(check_workflow_dependency(folder(), nlohmann::json{{key, "outputs/gone.png"}}));
  }
  // The url names a missing file but is not a reference member, and a path that is not a string is
  // passed over. If either were checked, the record would be refused.
  const nlohmann::json unchecked = {{"url", "outputs/gone.png"}, {"path", 5}, {"name", "x"}};
  EXPECT_TRUE(check_workflow_dependency(folder(), unchecked));
  EXPECT_TRUE(check_workflow_dependency(folder(), nlohmann::json("outputs/gone.png")));
}

TEST_F(References, DocumentsAreReadBeforeTheirReferences) {
  struct Case {
    std::string text;
    std::string answer;  // empty: accepted
  };
  // The truncated text is 8 characters long and its end is reported at column 9, one past the
  // last. The kind must be exactly the expected string: a longer value, a number, or the right
  // word inside an array are all refused. A document with nothing but that kind is accepted.
  const std::vector<Case> cases = {
      // The JSON reader's own description.
      {"not json", core::json_read::parse_compact("not json").error()},
      {"{\"kind\":", "EOF while parsing a value at line 1 column 9"},
      {R"({"schemaVersion":"1.0"})", "Invalid workflow document"},
      {R"({"kind":"zuvi.workflow2"})", "Invalid workflow document"},
      {R"({"kind":5})", "Invalid workflow document"},
      {R"(["zuvi.workflow"])", "Invalid workflow document"},
      {R"({"kind":"zuvi.workflow"})", ""},
      // Members of other shapes contribute nothing.
      {R"({"kind":"zuvi.workflow","assets":{"path":"x"},"graph":[],"timeline":{"tracks":5}})", ""},
      {R"({"kind":"zuvi.workflow","assets":[1,2,3],"graph":{"nodes":[{"directInputAssets":[]}]}})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto checked = validate_workflow_dependencies(folder(), c.text);
    if (c.answer.empty()) {
      // The streamed message is evaluated only when the expectation fails, so error() is not asked
      // of a successful result.
      EXPECT_TRUE(checked) << checked.error();
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), c.answer);
    }
  }
}

TEST_F(References, CandidatesAreVisitedInDocumentOrder) {
  // Each document holds two bad references; the one reached first answers.
  struct Case {
    std::string text;
    std::string first;
  };
  // Both files are missing, and zeta is written before alpha. The answer outputs/y therefore shows
  // that the groups are visited by sorted key and not as they stand in the text.
  const std::string node = R"("graph":{"nodes":[{"directInputAssets":{"zeta":[{"path":"outputs/z"}],"alpha":[{"path":"outputs/y"}]}}]})";
  // Assets come before graph nodes, and nodes before the timeline, even where the text has them
  // the other way round. Within the timeline, tracks precede directorClips. In the fourth case
  // outputs/a.png exists, so the clip's asset fails at its thumbnail, outputs/t, ahead of the
  // source's outputs/s. The last case likewise answers with the asset's outputs/d and not the
  // source's outputs/e.
  const std::vector<Case> cases = {
      {R"({"kind":"zuvi.workflow",)" + node + R"(,"assets":[{"path":"outputs/x"}]})", "outputs/x"},
      {R"({"kind":"zuvi.workflow",)" + node + "}", "outputs/y"},
      {R"({"kind":"zuvi.workflow","timeline":{"directorClips":[{"sources":[{"asset":{"path":"outputs/d"}}]}],)"
       R"("tracks":[{"clips":[{"source":{"path":"outputs/s"},"asset":{"path":"outputs/a.png","thumbnailPath":"outputs/t"}}]}]},)" +
           node + "}",
       "outputs/y"},
      {R"({"kind":"zuvi.workflow","timeline":{"directorClips":[{"sources":[{"asset":{"path":"outputs/d"}}]}],)"
       R"("tracks":[{"clips":[{"source":{"path":"outputs/s"},"asset":{"path":"outputs/a.png","thumbnailPath":"outputs/t"}}]}]}})",
       "outputs/t"},
      {R"({"kind":"zuvi.workflow","timeline":{"directorClips":[{"sources":[{"source":{"path":"outputs/e"},"asset":{"lastFramePath":"outputs/d"}}]}]}})",
       "outputs/d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(validate_workflow_dependencies(folder(), c.text).error(), "Missing or external workflow dependency: " + c.first);
  }
}

}  // namespace
}  // namespace zuvi::workflow_package
