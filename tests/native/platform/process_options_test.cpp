#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::platform {
namespace {

namespace fs = std::filesystem;

TEST(RunProcessOptions, AStopCheckEndsAChildThatWritesNothing) {
  int checks = 0;
  RunOptions options;
  options.should_stop = [&] { return ++checks == 3; };
  auto outcome = run_process("/bin/sh", {"-c", "sleep 1000 & wait"}, options);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_TRUE(outcome->stopped);
  EXPECT_EQ(checks, 3);
}

TEST(RunProcessOptions, TheChildStartsInTheWorkingFolder) {
  test::TempDir dir;
  const fs::path odd = dir / "it's ?#\n\\";
  fs::create_directory(odd);
  RunOptions options;
  options.working_folder = odd;
  auto outcome = run_process("/bin/pwd", {}, options);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->out, odd.native() + "\n");

  options.working_folder = dir / "missing";
  EXPECT_EQ(run_process("/bin/pwd", {}, options).error(), ENOENT);
  options.working_folder = std::string("/tmp\0x", 6);
  EXPECT_EQ(run_process("/bin/pwd", {}, options).error(), EINVAL);
}

}  // namespace
}  // namespace zuvi::platform
