/*
 * Starts other processes, reads what they print and watches them end. run_tool waits for a tool
 * and returns its whole output, whereas ChildProcess leaves its program running with standard
 * output on a pipe, which next_line gathers in unread_ and cuts into lines. process_dies polls
 * process_state, which reads /proc and so also works for processes that are not the test's
 * children.
 */
#include "support/processes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>
#include <thread>

#include "platform/process.hpp"

extern char** environ;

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
  // The state letter stands two places after the last ')': in "12 (a) b) S 1" that is at 8 and the
  // 'S' at 10.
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

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  output_.reset(ends[0]);
  // Closed in this process when the constructor returns; while it stayed open here, the pipe would
  // never report end of file. The child's own copy comes from dup2, which does not carry the
  // close-on-exec flag over.
  const platform::UniqueFd write_end(ends[1]);
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `words`, so that vector must stay unchanged until the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  pid_t pid = -1;
  if (posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
      posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO) == 0 &&
      ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    pid_ = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::optional<std::string> ChildProcess::next_line(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (const std::size_t end = unread_.find('\n'); end != std::string::npos) {
      std::string line = unread_.substr(0, end);
      unread_.erase(0, end + 1);
      return line;
    }
    if (!output_) return std::nullopt;
    // Rounded up, so 0.3 ms left waits 1 ms instead of spinning on a zero timeout. Past the
    // deadline the wait is 0, which still picks up output that is already there.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wanted{output_.get(), POLLIN, 0};
    const int ready = ::poll(&wanted, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char piece[4096];
    const ssize_t got = ::read(output_.get(), piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    // The next turn finds no descriptor and returns none; text without a line feed stays in
    // unread_.
    if (got <= 0) {
      output_.reset();
      continue;
    }
    unread_.append(piece, static_cast<std::size_t>(got));
  }
}

}  // namespace zuvi::test
