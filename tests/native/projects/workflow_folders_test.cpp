/*
 * Makes the folders of a workflow package in a temporary directory and compares the whole result
 * with an expected set of entries. create_workflow_package_dirs takes the package folder, while
 * ensure_workflow_folders takes the document's path and works in the folder that holds it. Their
 * results overlap below outputs, so both must accept folders that already exist, even when other
 * threads are making them at the same moment.
 */
#include "projects/workflow_folders.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/os_error.hpp"
#include "projects/path_resolvers.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::projects {
namespace {

namespace fs = std::filesystem;
using test::entries_below;
using test::write_file;

// Entries ending in a slash are folders. Parents are listed too, because the tests compare
// complete sets, and a missing "inputs/" is part of what they check.
const std::set<std::string> kTimelineFolders = {"outputs/",
                                                "outputs/exports/",
                                                "outputs/timeline/",
                                                "outputs/timeline/proxies/",
                                                "outputs/timeline/thumbnails/",
                                                "outputs/timeline/waveforms/",
                                                "outputs/.zuvi/",
                                                "outputs/.zuvi/metadata/",
                                                "outputs/.zuvi/metadata/outputs/"};

class WorkflowFolders : public ::testing::Test {
 protected:
  test::TempDir temp_;
};

TEST_F(WorkflowFolders, PackageDirsMakeTheFolderInputsAndTheMetadataChainOnly) {
  const fs::path folder = temp_ / "Flows" / "Trip";
  ASSERT_TRUE(create_workflow_package_dirs(folder.string()));
  EXPECT_EQ(entries_below(folder),
            (std::set<std::string>{"inputs/", "outputs/", "outputs/.zuvi/", "outputs/.zuvi/metadata/",
                                   "outputs/.zuvi/metadata/outputs/"}));

  // Again over what exists, keeping what the folders hold; with a document the package is complete.
  write_file(folder / "inputs" / "a.png", "png");
  write_file(folder / "Trip.zvw", "{}");
  ASSERT_TRUE(create_workflow_package_dirs(folder.string()));
  EXPECT_EQ(test::read_file(folder / "inputs" / "a.png"), "png");
  EXPECT_EQ(validate_workflow_package_dir((folder / "Trip.zvw").string()).value(), folder.string());
}

// A plain file stands where a folder is needed, which gives ENOTDIR. The error is the bare system
// text, without the path that ensure_workflow_folders puts in front of it.
TEST_F(WorkflowFolders, PackageDirsAnswerTheSystemTextAndKeepWhatWasMade) {
  const fs::path blocked_inputs = temp_ / "A";
  write_file(blocked_inputs / "inputs", "a file");
  EXPECT_EQ(create_workflow_package_dirs(blocked_inputs.string()).error(), core::os_error_text(ENOTDIR));

  const fs::path blocked_outputs = temp_ / "B";
  write_file(blocked_outputs / "outputs", "a file");
  EXPECT_EQ(create_workflow_package_dirs(blocked_outputs.string()).error(), core::os_error_text(ENOTDIR));
  EXPECT_TRUE(fs::is_directory(blocked_outputs / "inputs")) << "folders made before the failure stay";
}

TEST_F(WorkflowFolders, TimelineFoldersAreMadeBelowOutputsAndNotInputs) {
  const fs::path folder = temp_ / "Trip";
  write_file(folder / "Trip.zvw", "{}");
  write_file(folder / "outputs" / "exports" / "cut.mp4", "mp4");
  ASSERT_TRUE(ensure_workflow_folders((folder / "Trip.zvw").string()));

  std::set<std::string> expected = kTimelineFolders;
  expected.insert({"Trip.zvw", "outputs/exports/cut.mp4"});
  EXPECT_EQ(entries_below(folder), expected);
  EXPECT_TRUE(fs::is_empty(folder / "outputs" / "timeline" / "proxies"));
  EXPECT_EQ(test::read_file(folder / "outputs" / "exports" / "cut.mp4"), "mp4");
  EXPECT_TRUE(ensure_workflow_folders((folder / "Trip.zvw").string())) << "existing folders are success";
}

TEST_F(WorkflowFolders, TimelineFoldersStopAtTheFirstFolderThatCannotBeMade) {
  // The folder's name is not UTF-8: the folders are made under its real
  // bytes, and only the message shows display text.
  const fs::path folder = temp_ / "w\377f";
  write_file(folder / "outputs", "a file");
  const std::string shown = (temp_ / "w\uFFFDf" / "outputs").string() + "/exports";
  EXPECT_EQ(ensure_workflow_folders((folder / "w.zvw").string()).error(),
            "Failed to create '" + shown + "': " + core::os_error_text(ENOTDIR));
  EXPECT_EQ(entries_below(folder), std::set<std::string>{"outputs"});

  fs::remove(folder / "outputs");
  // w.zvw is never written: only the folder part of the path matters, and the document need not
  // exist.
  ASSERT_TRUE(ensure_workflow_folders((folder / "w.zvw").string()));
  EXPECT_EQ(entries_below(folder), kTimelineFolders);

  // None of these paths has a parent folder to work in.
  for (const char* document : {"Trip.zvw", "/", ""}) {
    EXPECT_EQ(ensure_workflow_folders(document).error(), "Missing workflow folder") << document;
  }
}

TEST_F(WorkflowFolders, JobsMakingTheSameFoldersAtOnceAllSucceed) {
  constexpr int kJobs = 8;
  for (int round = 0; round < 5; ++round) {
    const fs::path folder = temp_ / ("Trip" + std::to_string(round));
    std::barrier start(kJobs);
    // Each job writes its own int, so no lock is needed. With std::vector<bool>, neighbouring
    // elements could share a byte and the writes would race.
    std::vector<int> failures(kJobs, 0);
    {
      // The inner block ends by joining the threads, so every result is in place before failures
      // is read, and the barrier outlives the jobs that wait on it.
      std::vector<std::jthread> jobs;
      for (int i = 0; i < kJobs; ++i) {
        jobs.emplace_back([&, i] {
          start.arrive_and_wait();
          // Even jobs make the package folders and odd ones the timeline folders, so both
          // functions compete for outputs/.zuvi. The final set is the union of the two, with
          // "inputs/" coming from the even jobs.
          const bool made = i % 2 == 0 ? create_workflow_package_dirs(folder.string()).has_value()
                                       : ensure_workflow_folders((folder / "Trip.zvw").string()).has_value();
          failures[static_cast<std::size_t>(i)] = made ? 0 : 1;
        });
      }
    }
    EXPECT_EQ(failures, std::vector<int>(kJobs, 0)) << round;
    std::set<std::string> expected = kTimelineFolders;
    expected.insert("inputs/");
    EXPECT_EQ(entries_below(folder), expected);
  }
}

}  // namespace
}  // namespace zuvi::projects
