#include "support/processes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>
#include <thread>

#include "platform/process.hpp"

namespace zuvi::test {

char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    // The process ended between the open and the read (ESRCH): it is gone.
    return '\0';
  }
  // The name in parentheses may hold anything, ')' included.
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return '\0';
  return text[close + 2];
}

bool process_dies(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const char state = process_state(pid);
    if (state == '\0' || state == 'Z') return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string run_tool(const std::filesystem::path& tool, const std::vector<std::string>& args) {
  auto outcome = platform::run_process(tool, args);
  EXPECT_TRUE(outcome && outcome->exit_code == 0) << (outcome ? outcome->err : "did not start");
  return outcome ? outcome->out : "";
}

}  // namespace zuvi::test
