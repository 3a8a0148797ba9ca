#include "platform/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/unique_fd.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool wait_for(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// The process state letter from /proc, or '\0' when the process is gone.
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return '\0';
  return text[close + 2];
}

TEST(SpawnDetached, PassesArgumentsVerbatimWithNullInputAndNoInheritedDescriptors) {
  test::TempDir dir;
  // A descriptor without close-on-exec, as another library might leave one.
  core::UniqueFd leaked(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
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
  EXPECT_TRUE(wait_for([&] { return process_state(*pid) == '\0'; })) << "state " << process_state(*pid);
}

TEST(SpawnDetached, MissingProgramIsReportedNotStarted) {
  auto pid = spawn_detached("zuvi-no-such-program-here", {});
  ASSERT_FALSE(pid);
  EXPECT_EQ(pid.error(), ENOENT);
  auto by_path = spawn_detached("/nonexistent/bin/tool", {"x"});
  ASSERT_FALSE(by_path);
  EXPECT_EQ(by_path.error(), ENOENT);
}

}  // namespace
}  // namespace zuvi::platform
