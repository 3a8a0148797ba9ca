#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "support/peak_memory.hpp"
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

// A line is handed on whole up to the cap; a longer one arrives cut to the
// cap and the rest of it is read and dropped, whether its line feed comes
// later or never.
TEST(RunProcessOptions, ALineLongerThanTheCapArrivesCutAndTheNextLineWhole) {
  const std::size_t cap = line_cap_bytes;
  // `n` bytes 'a' on the watched stream, no line feed.
  const auto run_of = [](std::size_t n) { return "head -c " + std::to_string(n) + " /dev/zero | tr '\\0' a"; };
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"at the cap", run_of(cap) + "; printf '\\nnext\\n'", {std::string(cap, 'a'), "next"}},
      {"one past the cap", run_of(cap + 1) + "; printf '\\nnext\\n'", {std::string(cap, 'a'), "next"}},
      {"far past the cap, over many reads", run_of(cap * 300) + "; printf '\\nnext\\n'",
       {std::string(cap, 'a'), "next"}},
      {"a last line past the cap, never ended", "printf 'first\\n'; " + run_of(cap * 3),
       {"first", std::string(cap, 'a')}},
      {"a last line at the cap, never ended", run_of(cap), {std::string(cap, 'a')}},
      {"two long lines in a row", run_of(cap + 5) + "; printf '\\n'; " + run_of(cap * 2) + "; printf '\\nend'",
       {std::string(cap, 'a'), std::string(cap, 'a'), "end"}},
  };
  for (const bool on_error : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(on_error ? "standard error: " : "standard output: ") + c.name);
      std::vector<std::string> lines;
      RunOptions options;
      (on_error ? options.on_error_line : options.on_output_line) = [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
      };
      auto outcome = run_process("/bin/sh", {"-c", "{ " + c.script + "; }" + (on_error ? " >&2" : "")}, options);
      ASSERT_TRUE(outcome) << outcome.error();
      EXPECT_TRUE(outcome->exited_cleanly());
      EXPECT_EQ(lines, c.lines);
    }
  }
}

// A child that writes a quarter of a gigabyte without a line feed: the
// caller's memory stays where it was, and what follows the long line still
// arrives.
TEST(RunProcessOptions, OutputWithoutLineEndsCostsNoMoreThanTheCap) {
  for (const bool on_error : {true, false}) {
    SCOPED_TRACE(on_error ? "standard error" : "standard output");
    std::vector<std::string> lines;
    RunOptions options;
    (on_error ? options.on_error_line : options.on_output_line) = [&](std::string_view line) {
      lines.emplace_back(line.substr(0, 8));
      return true;
    };
    const test::PeakMemoryGrowth growth;
    ASSERT_TRUE(growth.usable());
    auto outcome = run_process(
        "/bin/sh", {"-c", std::string("{ head -c 268435456 /dev/zero; printf '\\nlast'; }") + (on_error ? " >&2" : "")},
        options);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(outcome->exited_cleanly());
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(8, '\0'), "last"}));
    EXPECT_LT(growth.bytes(), 32u << 20);
  }
}

}  // namespace
}  // namespace zuvi::platform
