/*
 * Runs the path resolvers against a real package in a temporary folder and checks the exact path
 * or error message each input gives. Most tests hand a table of rows and a lambda around one
 * resolver to a shared checker, which calls the resolver row by row. Inputs and expected answers
 * are built from the same temporary root, so they agree wherever that root lies. Scoped output
 * paths are refused until the package has been opened through the fixture's roots, which makes the
 * order of calls matter there.
 */
#include "projects/path_resolvers.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "package_fixture.hpp"

namespace zuvi::projects {
namespace {

using test::write_file;

// One row of a table. The answer is compared as a whole string, so a changed word or quote in a
// message fails its row.
struct Expectation {
  std::string text;
  std::string answer;  // the path, or the message when `fails`
  bool fails;
};

// A result of the wrong kind ends the table at that row, because a fatal assertion returns from
// this function only; the calling test still goes on. A wrong string is not fatal, so the later
// rows are still checked.
void expect_all(const std::vector<Expectation>& cases, const std::function<CommandResult<std::string>(std::string_view)>& resolve) {
  for (const Expectation& c : cases) {
    auto result = resolve(c.text);
    if (c.fails) {
      // The streamed value is evaluated only when this assertion fails, which is exactly when the
      // result holds one.
      ASSERT_FALSE(result.has_value()) << c.text << " gave " << *result;
      EXPECT_EQ(result.error(), c.answer) << c.text;
    } else {
      ASSERT_TRUE(result.has_value()) << c.text << ": " << result.error();
      EXPECT_EQ(*result, c.answer) << c.text;
    }
  }
}

class PathResolvers : public test::PackageTest {
 protected:
  // The base class has to run first: it makes Trip with its inputs, outputs and document, which
  // the files below are added to.
  void SetUp() override {
    PackageTest::SetUp();
    write_file(folder() / "clip.mp4", "mp4");
    write_file(folder() / "outputs" / "a.png", "png");
    write_file(temp_.path() / ".runtime" / "Draft" / "Draft.zvw", "{}");
    // Its name passes the extension check, so only the check of the file type can refuse it.
    std::filesystem::create_directories(temp_.path() / "Folder.zvw");
  }
  // Joins below the temporary root, not below Trip, and does not normalise: at("Trip/..") still
  // ends in the two dots when the resolver sees it.
  std::string at(const std::string& relative) const { return (temp_.path() / relative).string(); }
};

// Surrounding white space is trimmed before the text is judged, so " \n" counts as empty. A name
// without an extension gets ".zvw" added, but "Trip." already has one, an empty one, and is
// refused. In the scoped form "../Trip/Trip.zvw" is refused although it leads back to the real
// document: a parent step is not allowed wherever it ends.
TEST_F(PathResolvers, WorkflowPathMessagesAndTheZvwExtension) {
  const std::string base = temp_.path().string();
  make_fifo(temp_.path() / "Pipe.zvw");
  // A link to a device stands in for a device node, which would take privileges to create.
  std::filesystem::create_symlink("/dev/null", temp_.path() / "Device.zvw");
  // Links are followed to judge the file type only: the answer expected below is the path of the
  // link, not that of the document it leads to.
  std::filesystem::create_symlink(folder() / "Trip.zvw", temp_.path() / "Linked.zvw");
  expect_all(
      {
          {"", "Workflow path is empty.", true},
          {" \n", "Workflow path is empty.", true},
          {at("Trip/Trip"), at("Trip/Trip.zvw"), false},
          {"  " + at("Trip/Trip.zvw") + "  ", at("Trip/Trip.zvw"), false},
          {at("Trip/Trip.json"), "Workflow files must use .zvw.", true},
          {at("Trip/Trip."), "Workflow files must use .zvw.", true},
          {"Trip.zvw", "Workflow reference path must be absolute.", true},
          {"D:\\Flows\\Trip.zvw", "Workflow reference path must be absolute.", true},
          {"/", "Workflow reference path must include a file name.", true},
          {at("Trip/.."), "Workflow reference path must include a file name.", true},
          {at("Trip/None.zvw"), "Workflow file '" + at("Trip/None.zvw") + "' does not exist.", true},
          // Only a regular file is a document: a folder, a FIFO (reading it
          // would block) and a device named like one are refused.
          {at("Folder.zvw"), "Workflow path '" + at("Folder.zvw") + "' is not a file.", true},
          {at("Pipe.zvw"), "Workflow path '" + at("Pipe.zvw") + "' is not a file.", true},
          {at("Device.zvw"), "Workflow path '" + at("Device.zvw") + "' is not a file.", true},
          {"project|" + base + "|Pipe", "Workflow path '" + at("Pipe.zvw") + "' is not a file.", true},
          {at("Linked.zvw"), at("Linked.zvw"), false},
          // Scoped: no registration needed, and a draft under a dot-folder resolves.
          {id("Trip.zvw"), root() + "/Trip.zvw", false},
          {"project|" + at(".runtime/Draft") + "|Draft", at(".runtime/Draft/Draft.zvw"), false},
          {id("../Trip/Trip.zvw"), "Workflow path must stay inside the project root.", true},
          {id("/Trip.zvw"), "Workflow path must stay inside the project root.", true},
          // An empty relative part names the root with ".zvw" added: a file beside the folder.
          {id(""), "Workflow file '" + base + "/Trip.zvw' does not exist.", true},
      },
      [](std::string_view text) { return resolve_workflow_path(text); });
}

// The text of this path stays inside the root; only following the link shows that it leaves. The
// target exists, so the refusal cannot come from a missing file, and its message differs from the
// one a ".." gets.
TEST_F(PathResolvers, ScopedWorkflowPathThroughALinkOutOfTheRootIsRefused) {
  write_file(temp_.path() / "elsewhere" / "Else.zvw", "{}");
  std::filesystem::create_directory_symlink(temp_.path() / "elsewhere", folder() / "link");
  auto result = resolve_workflow_path(id("link/Else.zvw"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Project item path must stay inside the project root.");
}

// The second argument becomes part of the message ("Workflow save path ..."). The test creates
// none of these paths, so they are judged as text alone.
TEST(WorkflowFilePath, LabelsAndSavePaths) {
  EXPECT_EQ(validate_workflow_file_path("", "save").error(), "Workflow save path is empty.");
  EXPECT_EQ(validate_workflow_file_path("x.zvw", "save").error(), "Workflow save path must be absolute.");
  EXPECT_EQ(validate_workflow_file_path("/", "save").error(), "Workflow save path must include a file name.");
  EXPECT_EQ(*validate_workflow_file_path("/w/Trip.ZVW", "save"), "/w/Trip.ZVW");
  // The trailing separator is dropped before the extension is added, so the document lands beside
  // a folder Trip, not in it.
  EXPECT_EQ(*validate_workflow_file_path("/w/Trip/", "save"), "/w/Trip.zvw");

  // A save path gets a folder named after the document unless its parent already has that name,
  // ignoring case. "/Flows/Trip.zvw" becomes "/Flows/Trip/Trip.zvw", while "/Flows/trip/Trip.ZVW"
  // stays as written.
  expect_all(
      {
          {"/Flows/Trip.zvw", "/Flows/Trip/Trip.zvw", false},
          {"/Flows/Trip", "/Flows/Trip/Trip.zvw", false},
          {"/Flows/Trip/Trip.zvw", "/Flows/Trip/Trip.zvw", false},
          {"/Flows/TRIP/trip.zvw", "/Flows/TRIP/trip.zvw", false},
          {"/Flows/trip/Trip.ZVW", "/Flows/trip/Trip.ZVW", false},
          {"/Trip.zvw", "/Trip/Trip.zvw", false},
          {"/Flows/Trip.txt", "Workflow files must use .zvw.", true},
          {"Trip.zvw", "Workflow save path must be absolute.", true},
      },
      [](std::string_view text) { return workflow_save_path(text); });
}

// An empty relative part and "." get different messages: the first names nothing, the second names
// the project root itself.
TEST_F(PathResolvers, MediaPathMessages) {
  open_package();
  make_fifo(folder() / "pipe.mp4");
  expect_all(
      {
          {"", "Media path is empty.", true},
          {"clip.mp4", "Media path must be absolute or project-scoped.", true},
          {at("Trip/none.mp4"), "Media file '" + at("Trip/none.mp4") + "' does not exist.", true},
          {at("Trip/outputs"), "Media path '" + at("Trip/outputs") + "' is not a file.", true},
          {at("Trip/pipe.mp4"), "Media path '" + at("Trip/pipe.mp4") + "' is not a file.", true},
          {at("Trip/clip.mp4"), at("Trip/clip.mp4"), false},
          {id("clip.mp4"), root() + "/clip.mp4", false},
          {id(""), "Project item path is empty.", true},
          {id("."), "Project root cannot be edited here.", true},
          {id("outputs"), "Media path '" + root() + "/outputs' is not a file.", true},
      },
      [&](std::string_view text) { return resolve_media_path(roots_, text); });
}

// The outputs folder is accepted here, while the media resolver refuses the same path as not a
// file. The scoped row fails although outputs/a.png is on disk, because nothing has opened the
// package yet.
TEST_F(PathResolvers, OutputPathsNeedExistenceOnlyAndScopedOnesAnOpenedRoot) {
  expect_all(
      {
          {"", "Output path is empty.", true},
          {"a.png", "Output path must be absolute.", true},
          {"/", "Output path must include a file name.", true},
          {at("Trip/none.png"), "Output file '" + at("Trip/none.png") + "' does not exist.", true},
          {at("Trip/outputs"), at("Trip/outputs"), false},
          {id("outputs/a.png"), "Workflow folder has not been opened.", true},
      },
      [&](std::string_view text) { return resolve_output_path(roots_, text); });
  // Passing false turns off the check for existence: neither the folder nor the file is there, and
  // the path still comes back.
  EXPECT_EQ(*validate_output_path(at("missing/none.png"), false), at("missing/none.png"));

  // Must stay below the table, whose last row needs a package that is not open.
  open_package();
  EXPECT_EQ(*resolve_output_path(roots_, id("outputs/a.png")), root() + "/outputs/a.png");
}

// A relative reference starts at the folder of the document, and its backslashes are read as
// separators.
TEST_F(PathResolvers, WorkflowMediaPathsRelativeToTheDocument) {
  const std::string document_path = document().string();
  expect_all(
      {
          {"clip.mp4", root() + "/clip.mp4", false},
          {"outputs\\a.png", root() + "/outputs/a.png", false},
          {"outputs/none.png", "Output file '" + root() + "/outputs/none.png' does not exist.", true},
          {at("Trip/clip.mp4"), at("Trip/clip.mp4"), false},
          {at("Trip/outputs"), "Media path '" + at("Trip/outputs") + "' is not a file.", true},
      },
      [&](std::string_view text) { return resolve_workflow_media_path(roots_, document_path, text); });
  EXPECT_EQ(resolve_workflow_media_path(roots_, "/", "clip.mp4").error(), "Workflow path has no parent folder.");
}

TEST_F(PathResolvers, PathsInAFolderWhoseNameIsNotUtf8KeepTheirBytes) {
  // The byte 377 (octal) occurs in no valid UTF-8. Resolved paths must keep it, or they would name
  // another folder; messages show U+FFFD in its place.
  const std::string folder = at("w\377f");
  const std::string shown = at("w\uFFFDf");
  write_file(folder + "/w.zvw", "{}");
  write_file(folder + "/inputs/a.png", "png");
  expect_all(
      {
          {"inputs/a.png", folder + "/inputs/a.png", false},
          {"inputs\\a.png", folder + "/inputs/a.png", false},
          {"inputs/none.png", "Output file '" + shown + "/inputs/none.png' does not exist.", true},
      },
      [&](std::string_view text) { return resolve_workflow_media_path(roots_, folder + "/w.zvw", text); });
  expect_all(
      {
          {"project|" + folder + "|w.zvw", folder + "/w.zvw", false},
          {"project|" + folder + "|w", folder + "/w.zvw", false},
          {"project|" + folder + "|none.zvw", "Workflow file '" + shown + "/none.zvw' does not exist.", true},
      },
      [](std::string_view text) { return resolve_workflow_path(text); });
}

// Names are compared without regard to case, and a document of another name is protected too.
// "/w/.zvw" is refused although has_extension sees no extension in that name; "/w/zvw" has no dot
// and passes.
TEST(EnsureNotPackagePart, ProtectsOnlyTheNamesDirectlyInTheWorkflowFolder) {
  const std::string refused = "This file or directory is part of the workflow package.";
  for (const std::string item : {"/w/outputs", "/w/INPUTS", "/w/Trip.ZVW", "/w/Other.zvw", "/w/.zvw"}) {
    auto result = ensure_not_package_part(ProjectItemPath{"/w", item});
    ASSERT_FALSE(result.has_value()) << item;
    EXPECT_EQ(result.error(), refused);
  }
  for (const std::string item : {"/w/outputs/exports", "/w/sub/notes.zvw", "/w/outputs/inputs", "/w/zvw", "/w/photo.png"}) {
    EXPECT_TRUE(ensure_not_package_part(ProjectItemPath{"/w", item}).has_value()) << item;
  }
  // The root written with a trailing separator is the same folder.
  EXPECT_FALSE(ensure_not_package_part(ProjectItemPath{"/w/", "/w/outputs"}).has_value());
}

TEST_F(PathResolvers, PackageDirectoryNeedsTheDocumentAndBothFolders) {
  EXPECT_EQ(*validate_workflow_package_dir(document().string()), root());
  std::filesystem::remove(folder() / "inputs");
  EXPECT_EQ(validate_workflow_package_dir(document().string()).error(), "Missing workflow package files or directories.");
  std::filesystem::create_directory(folder() / "inputs");
  // Folder.zvw is no document, and its parent, the temporary root, has neither inputs nor outputs.
  EXPECT_EQ(validate_workflow_package_dir(at("Folder.zvw")).error(), "Missing workflow package files or directories.");
  EXPECT_EQ(validate_workflow_package_dir("/").error(), "Missing workflow directory");
}

}  // namespace
}  // namespace zuvi::projects
