/*
 * Hands finished staging files to save_workflow_output and checks the name each one ends up with
 * in its folder. A test first stages content in the folder where the file will be saved, then
 * saves it under a wanted name and compares the returned path, the bytes there and the folder's
 * listing. The suite is instantiated with true and false, so each test runs with unnamed and with
 * named staging.
 */
#include "output_download/save_workflow_output.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace zuvi::output_download {
namespace {

namespace fs = std::filesystem;
using test::entries_of;
using test::read_file;
using test::write_file;

class SaveWorkflowOutput : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { platform::set_unnamed_staging_enabled(GetParam()); }
  // The switch lies outside the fixture, so it is put back for whatever test runs next.
  void TearDown() override { platform::set_unnamed_staging_enabled(true); }

  // A complete staged file in `folder` holding `content`.
  static platform::StagingFile staged(const fs::path& folder, const std::string& content) {
    auto file = platform::StagingFile::create(folder, "out.png");
    EXPECT_TRUE(file);
    EXPECT_TRUE(platform::write_all(file->fd(), content.data(), content.size()));
    EXPECT_TRUE(file->finish_writing());
    return std::move(*file);
  }

  test::TempDir temp_;
};

TEST_P(SaveWorkflowOutput, TakesTheNameOrTheNextFreeOneAndNeverReplaces) {
  write_file(temp_ / "a.png", "existing");
  struct Case {
    std::string name;
    std::string placed;
  };
  // The order matters: the first a.png takes a_2.png, so the second finds that taken too and gets
  // a_3.png. Without an extension the number goes at the end.
  const std::vector<Case> cases = {{"b.png", "b.png"}, {"a.png", "a_2.png"}, {"a.png", "a_3.png"}, {"clip", "clip"},
                                   {"clip", "clip_2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = staged(temp_.path(), "new " + c.placed);
    auto placed = save_workflow_output(file, temp_.path().string(), c.name);
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(*placed, (temp_ / c.placed).string());
    EXPECT_EQ(read_file(*placed), "new " + c.placed);
  }
  EXPECT_EQ(read_file(temp_ / "a.png"), "existing");
  EXPECT_EQ(entries_of(temp_.path()),
            (std::vector<std::string>{"a.png", "a_2.png", "a_3.png", "b.png", "clip", "clip_2"}));
}

TEST_P(SaveWorkflowOutput, WritersRacingForOneNameEachGetTheirOwn) {
  constexpr int kWriters = 12;
  std::barrier start(kWriters);
  std::vector<std::string> placed(kWriters);
  {
    // Leaving this scope joins the threads, so placed is read only after the last write.
    std::vector<std::jthread> writers;
    for (int i = 0; i < kWriters; ++i) {
      writers.emplace_back([&, i] {
        auto file = staged(temp_.path(), "writer " + std::to_string(i));
        // Staging is already done here, so the saves themselves collide.
        start.arrive_and_wait();
        auto answer = save_workflow_output(file, temp_.path().string(), "shot.png");
        placed[i] = answer ? *answer : answer.error();
      });
    }
  }
  std::set<std::string> names;
  for (int i = 0; i < kWriters; ++i) {
    EXPECT_EQ(read_file(placed[i]), "writer " + std::to_string(i));
    names.insert(fs::path(placed[i]).filename().string());
  }
  EXPECT_EQ(names.size(), std::size_t{kWriters});
  EXPECT_TRUE(names.contains("shot.png"));
  // Twelve writers fill shot.png and shot_2.png to shot_12.png without a gap.
  EXPECT_TRUE(names.contains("shot_12.png"));
  EXPECT_EQ(entries_of(temp_.path()).size(), std::size_t{kWriters});
}

TEST_P(SaveWorkflowOutput, AnyOtherFailureIsReportedAndDropsTheFile) {
  {
    // The scope ends the staging file's life before the folder is listed.
    auto file = staged(temp_.path(), "content");
    auto placed = save_workflow_output(file, (temp_ / "missing").string(), "a.png");
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error(), "Failed to save workflow output: No such file or directory (os error 2)");
  }
  EXPECT_TRUE(entries_of(temp_.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Staging, SaveWorkflowOutput, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

}  // namespace
}  // namespace zuvi::output_download
