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

TEST(RunProcessOptions, LinesHandedOnArriveWholeAcrossReadsAndAreNotKept) {
  // Far more than one read of the pipe: lines cut between reads still
  // arrive whole, and none of them stays in the outcome.
  for (const bool on_error : {true, false}) {
    SCOPED_TRACE(on_error ? "standard error" : "standard output");
    std::size_t count = 0;
    bool in_order = true;
    RunOptions options;
    (on_error ? options.on_error_line : options.on_output_line) = [&](std::string_view line) {
      in_order = in_order && line == std::to_string(++count);
      return true;
    };
    const std::string script = on_error ? "seq 1 200000 >&2; echo other" : "seq 1 200000; echo other >&2";
    auto outcome = run_process("/bin/sh", {"-c", script}, options);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(count, 200000u);
    EXPECT_TRUE(in_order);
    EXPECT_EQ(on_error ? outcome->err : outcome->out, "");
    EXPECT_EQ(on_error ? outcome->out : outcome->err, "other\n");
    EXPECT_TRUE(outcome->exited_cleanly());
  }
}

}  // namespace
}  // namespace zuvi::platform
