#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.hpp"

namespace zuvi::test {

// The state letter of a process from /proc, or '\0' when it is gone.
char process_state(pid_t pid);

// Whether a process the test had killed has died: reaped, or a zombie that
// another parent (init, for the orphans of a killed group) has yet to reap.
// Dying takes a moment after the signal, so this waits up to ten seconds.
bool process_dies(pid_t pid);

// What a tool the test needs (ffprobe, ffmpeg) printed; a failure to start
// or a non-zero exit fails the test and answers "".
std::string run_tool(const std::filesystem::path& tool, const std::vector<std::string>& args);

// A program that runs beside the test (a server the test talks to), found
// through PATH, with its standard output on a pipe the test reads line by
// line; standard input is /dev/null and standard error stays the test's.
// Killed and reaped when the object goes.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  [[nodiscard]] bool started() const { return pid_ > 0; }
  // The next line it printed, without its line feed, waiting at most
  // `limit` for it; none when the limit passed first or the child closed
  // its output.
  std::optional<std::string> next_line(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  platform::UniqueFd output_;
  std::string unread_;
};

}  // namespace zuvi::test
