#include "platform/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/test_home.hpp"
#include "platform/unique_fd.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* own_copy_report = "ZUVI_TEST_OWN_COPY_REPORT";

std::string whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The copy that SpawnOwnCopy starts runs this test program again: before any
// test runs, it reports its program file and command line and ends.
[[maybe_unused]] const bool own_copy_reported = [] {
  const char* report = std::getenv(own_copy_report);
  if (report == nullptr) return false;
  std::ofstream(std::string(report) + ".tmp", std::ios::binary)
      << fs::read_symlink("/proc/self/exe").native() << '\n' << whole("/proc/self/cmdline");
  fs::rename(std::string(report) + ".tmp", report);
  std::_Exit(0);
}();

// The folders a program named without a path is looked for in, whatever the
// caller's PATH holds: a folder there the user may not enter would turn the
// answer for a missing program from ENOENT into EACCES.
constexpr const char* kSystemPath = "/usr/bin:/bin";

bool wait_for(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(SpawnDetached, PassesArgumentsVerbatimWithNullInputAndNoInheritedDescriptors) {
  test::ScopedEnv env;
  env.set("PATH", kSystemPath);
  test::TempDir dir;
  // A descriptor without close-on-exec, as another library might leave one.
  platform::UniqueFd leaked(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(leaked);
  const fs::path report = dir / "report";
  const std::string script =
      "out=\"$1\"; shift; fd=\"$1\"; shift;"
      "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out.tmp\";"
      "readlink /proc/$$/fd/0 >> \"$out.tmp\";"
      "if [ -e /proc/$$/fd/$fd ]; then echo inherited; else echo closed; fi >> \"$out.tmp\";"
      "mv \"$out.tmp\" \"$out\"";
  auto pid = spawn_detached("sh", {"-c", script, "sh", report.string(), std::to_string(leaked.get()), "two words",
                                   "$HOME", "semi;colon", "'quoted'", ""});
  ASSERT_TRUE(pid) << pid.error();
  ASSERT_TRUE(wait_for([&] { return fs::exists(report); }));
  EXPECT_EQ(test::read_file(report), "[two words]\n[$HOME]\n[semi;colon]\n['quoted']\n[]\n/dev/null\nclosed\n");
  // The child is reaped without anyone waiting for it: no zombie stays.
  EXPECT_TRUE(wait_for([&] { return test::process_state(*pid) == '\0'; })) << "state " << test::process_state(*pid);
}

TEST(SpawnDetached, TextsHoldingANulAreRefusedUnstarted) {
  test::TempDir dir;
  const fs::path made = dir / "made";
  for (const auto& [program, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {std::string("touch\0x", 7), {made.string()}},
           {"touch", {made.string() + std::string("\0.more", 6)}},
       }) {
    auto pid = spawn_detached(program, args);
    ASSERT_FALSE(pid);
    EXPECT_EQ(pid.error(), EINVAL);
  }
}

TEST(SpawnOwnCopy, StartsThisProgramFileAgainWithTheSameArguments) {
  test::TempDir dir;
  const fs::path report = dir / "report";
  ASSERT_EQ(::setenv(own_copy_report, report.c_str(), 1), 0);
  auto pid = spawn_own_copy();
  ::unsetenv(own_copy_report);
  ASSERT_TRUE(pid) << pid.error();
  ASSERT_TRUE(wait_for([&] { return fs::exists(report); }));
  // The copy's first argument names the file it was started from.
  const std::string executable = fs::read_symlink("/proc/self/exe").native();
  const std::string command_line = whole("/proc/self/cmdline");
  const std::string expected =
      executable + '\n' + executable + command_line.substr(command_line.find('\0'));
  EXPECT_EQ(whole(report), expected);
}

TEST(SpawnDetached, MissingProgramIsReportedNotStarted) {
  test::ScopedEnv env;
  env.set("PATH", kSystemPath);
  auto pid = spawn_detached("zuvi-no-such-program-here", {});
  ASSERT_FALSE(pid);
  EXPECT_EQ(pid.error(), ENOENT);
  auto by_path = spawn_detached("/nonexistent/bin/tool", {"x"});
  ASSERT_FALSE(by_path);
  EXPECT_EQ(by_path.error(), ENOENT);
}

TEST(SpawnWatched, AnswersHowTheChildEndedWithinThePatience) {
  struct Case {
    const char* script;
    std::optional<int> exit_code;
  };
  test::ScopedEnv env;
  env.set("PATH", kSystemPath);
  for (const Case& c : {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"kill -9 $$", std::nullopt}}) {
    SCOPED_TRACE(c.script);
    auto watched = spawn_watched("/bin/sh", {"-c", c.script}, 60s);
    ASSERT_TRUE(watched) << watched.error();
    EXPECT_FALSE(watched->running);
    EXPECT_EQ(watched->exit_code, c.exit_code);
  }
  auto missing = spawn_watched("zuvi-no-such-program-here", {}, 60s);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ENOENT);
}

// A child that outlives the patience, or the stop, runs on and is still
// reaped once it ends: no zombie is left behind.
TEST(SpawnWatched, LeavesALongChildRunningAndReapsItWhenItEnds) {
  test::TempDir dir;
  const auto started = [&](const char* name) {
    const fs::path noted = dir / name;
    return std::vector<std::string>{"-c", "echo $$ > '" + noted.string() + ".tmp' && mv '" + noted.string() +
                                              ".tmp' '" + noted.string() + "' && exec sleep 60"};
  };
  std::stop_source stopped;
  stopped.request_stop();
  const std::vector<std::pair<const char*, std::expected<WatchedChild, int>>> runs = {
      {"patience", spawn_watched("/bin/sh", started("patience"), 300ms)},
      {"stop", spawn_watched("/bin/sh", started("stop"), 60s, stopped.get_token())},
  };
  for (const auto& [name, watched] : runs) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(watched) << watched.error();
    EXPECT_TRUE(watched->running);
    ASSERT_TRUE(wait_for([&] { return fs::exists(dir / name); }));
    const pid_t pid = std::stoi(whole(dir / name));
    EXPECT_NE(test::process_state(pid), '\0');
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(wait_for([&] { return test::process_state(pid) == '\0'; })) << "left as " << test::process_state(pid);
  }
}

TEST(RunProcess, CapturesLargeOutputOnBothStreamsWithoutStalling) {
  // Standard error is written first: a reader that finished standard output
  // before looking at standard error would leave the child blocked.
  constexpr std::size_t kTen = 10 * 1024 * 1024;
  auto run = run_process("/bin/sh", {"-c", "head -c 10485760 /dev/zero | tr '\\0' e >&2; head -c 10485760 /dev/zero"},
                         {.time_limit = 60s});
  ASSERT_TRUE(run) << run.error();
  EXPECT_FALSE(run->timed_out);
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_EQ(run->out.size(), kTen);
  EXPECT_EQ(run->err, std::string(kTen, 'e'));
}

TEST(RunProcess, AnswersTheExitCodeAndSeesOnlyNullInputAndThreeDescriptors) {
  test::TempDir dir;
  platform::UniqueFd leaked(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(leaked);
  auto run = run_process("/bin/sh", {"-c", "ls /proc/$$/fd; readlink /proc/$$/fd/0; cat; echo \"[$1]\"; exit 3", "sh",
                                     "two words"});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->out, "0\n1\n2\n/dev/null\n[two words]\n");
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_FALSE(run->exited_cleanly());
}

TEST(RunProcess, KillsTheWholeGroupAtTheTimeLimitAndLeavesNoProcess) {
  const auto started = std::chrono::steady_clock::now();
  auto run = run_process("/bin/sh", {"-c", "sleep 1000 & echo $$ $!; wait"}, {.time_limit = 300ms});
  ASSERT_TRUE(run) << run.error();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_TRUE(run->timed_out);
  EXPECT_EQ(run->exit_code, std::nullopt);
  int shell = 0;
  int sleeper = 0;
  ASSERT_EQ(std::sscanf(run->out.c_str(), "%d %d", &shell, &sleeper), 2) << run->out;
  EXPECT_EQ(test::process_state(shell), '\0') << "the child is reaped";
  // The sleeper went to init, which may reap it a moment later.
  EXPECT_TRUE(test::process_dies(sleeper));
  EXPECT_TRUE(wait_for([&] { return ::kill(-shell, 0) != 0 || test::process_state(sleeper) == 'Z'; }));
}

TEST(RunProcess, ReportsEachStreamsLinesInOrderAndStopsWhenAsked) {
  for (const bool on_error : {true, false}) {
    SCOPED_TRACE(on_error ? "standard error" : "standard output");
    const std::string to_watched = on_error ? " >&2" : "";
    const std::string to_other = on_error ? "" : " >&2";
    std::vector<std::string> lines;
    RunOptions options;
    (on_error ? options.on_error_line : options.on_output_line) = [&](std::string_view line) {
      lines.emplace_back(line);
      return line != "halt";
    };
    const std::string script =
        "printf 'one\\ntwo\\n'" + to_watched + "; echo other" + to_other + "; printf 'three'" + to_watched;
    auto all = run_process("/bin/sh", {"-c", script}, options);
    ASSERT_TRUE(all) << all.error();
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(on_error ? all->out : all->err, "other\n");
    EXPECT_TRUE(all->exited_cleanly());

    lines.clear();
    const auto started = std::chrono::steady_clock::now();
    auto stopped =
        run_process("/bin/sh", {"-c", "echo go" + to_watched + "; echo halt" + to_watched + "; exec sleep 1000"}, options);
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_TRUE(stopped->stopped);
    EXPECT_EQ(stopped->exit_code, std::nullopt);
    EXPECT_EQ(lines, (std::vector<std::string>{"go", "halt"}));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  }
}

// A child that writes without pause on both streams: what is kept stops at
// the cap, the rest is read and dropped (the child never blocks), and the
// time limit still ends it on time.
TEST(RunProcess, KeepsOnlyTheCapOfEndlessOutputAndStillEndsItOnTime) {
  const auto started = std::chrono::steady_clock::now();
  auto run = run_process("/bin/sh",
                         {"-c", "/usr/bin/head -c 100000 /dev/zero >&2; /bin/cat /dev/zero >&2 & exec /usr/bin/yes"},
                         {.time_limit = 1500ms, .kept_bytes = 1000});
  ASSERT_TRUE(run) << run.error();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_TRUE(run->timed_out);
  EXPECT_EQ(run->out.substr(0, 6), "y\ny\ny\n");
  EXPECT_EQ(run->out.size(), 1000u);
  EXPECT_EQ(run->err, std::string(1000, '\0'));

  // Below the cap nothing is cut, and a stream with a line callback is not
  // capped: its lines arrive whole.
  std::vector<std::string> lines;
  RunOptions options{.kept_bytes = 10};
  options.on_error_line = [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  };
  auto small = run_process("/bin/sh", {"-c", "printf 'ten bytes!'; printf '%0200d\\nend' 0 >&2"}, options);
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(small->out, "ten bytes!");
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(200, '0'), "end"}));
}

TEST(RunProcess, HandsStandardOutputOverPieceByPieceAndStopsWhenAsked) {
  std::string taken;
  RunOptions options;
  options.on_output_piece = [&](std::string_view piece) {
    taken.append(piece);
    return true;
  };
  auto all = run_process("/usr/bin/seq", {"1", "200000"}, options);
  ASSERT_TRUE(all) << all.error();
  EXPECT_TRUE(all->exited_cleanly());
  EXPECT_EQ(all->out, "");
  EXPECT_EQ(taken, test::run_tool("/usr/bin/seq", {"1", "200000"}));

  // Refusing a piece ends the child at once, however much it has left to say.
  std::uint64_t received = 0;
  options.on_output_piece = [&](std::string_view piece) {
    received += piece.size();
    return received < (4u << 20);
  };
  const auto started = std::chrono::steady_clock::now();
  auto stopped = run_process("/bin/sh", {"-c", "exec cat /dev/zero"}, options);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_TRUE(stopped->stopped);
  EXPECT_EQ(stopped->exit_code, std::nullopt);
  EXPECT_LT(received, 16u << 20);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(RunProcess, AMissingProgramOrANulIsAnErrorAndNothingRuns) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"/nonexistent/bin/ffmpeg", {}},
      {"sh", {"-c", "true"}},  // no PATH search: a bare name is a relative path
  };
  for (const auto& [program, args] : cases) {
    auto run = run_process(program, args);
    ASSERT_FALSE(run) << program;
    EXPECT_EQ(run.error(), ENOENT) << program;
  }
  auto cut = run_process("/bin/echo", {std::string("a\0b", 3)});
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), EINVAL);
}

}  // namespace
}  // namespace zuvi::platform
