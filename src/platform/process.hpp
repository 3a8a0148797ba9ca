#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace zuvi::platform {

// Starts `program` (searched in PATH when it holds no '/') with `args` as its
// argument list, never through a shell: standard input from /dev/null, only
// descriptors 0 to 2 inherited, default signal handling, in a session of its
// own. The caller never waits: the child is reaped in the background when it
// exits. Answers the child's pid, or the errno of the failed start (EINVAL
// when the program or an argument holds a NUL, which would cut it short).
std::expected<pid_t, int> spawn_detached(const std::string& program, const std::vector<std::string>& args);

// How a child that spawn_watched started stood when the wait for it ended.
struct WatchedChild {
  // Still running when the patience ran out or the stop came (or reaped
  // elsewhere, so that its end is unknown).
  bool running = false;
  std::optional<int> exit_code;  // once it ended: its exit status; none when a signal ended it
};

// Starts `program` as spawn_detached does and waits for it to end, up to
// `patience` or until `stop` is requested, whichever comes first. A child
// still running then runs on by itself and is reaped in the background when
// it exits. Answers how the child stood, or the errno of a failed start.
std::expected<WatchedChild, int> spawn_watched(const std::string& program, const std::vector<std::string>& args,
                                               std::chrono::milliseconds patience, std::stop_token stop = {});

// Starts this program's file again, detached as above, with the arguments
// this process was started with (a restart).
std::expected<pid_t, int> spawn_own_copy();

struct RunOptions {
  // After this long the child's whole process group is killed (a script's
  // own children too, so nothing holds the output pipes open) and reaped.
  std::optional<std::chrono::milliseconds> time_limit{};
  // Sees each standard-error line as it arrives, without its line feed (a
  // last line without one at the end); answering false stops the child as
  // the time limit does. Lines it has seen are not kept in the outcome. A
  // line longer than line_cap_bytes arrives cut to that length once its
  // first line_cap_bytes are in, and the rest of it is read and dropped: a
  // child that never ends its line costs no more than the cap.
  std::function<bool(std::string_view line)> on_error_line{};
  // The same for standard output.
  std::function<bool(std::string_view line)> on_output_line{};
  // Takes standard output piece by piece as it arrives, in place of keeping
  // it or splitting it into lines: a child that writes without end costs
  // no more than one piece. Answering false stops the child as the time
  // limit does.
  std::function<bool(std::string_view piece)> on_output_piece{};
  // At most this many bytes of a stream without a callback are kept in the
  // outcome; the rest is still read, so that the child never blocks on a
  // full pipe, and dropped.
  std::size_t kept_bytes = std::numeric_limits<std::size_t>::max();
  // Asked at least every `stop_check_interval` while the child runs, also
  // when it writes nothing; answering true stops it as above.
  std::function<bool()> should_stop{};
  // The child's working folder; empty: this process's.
  std::filesystem::path working_folder{};
};

inline constexpr std::chrono::milliseconds stop_check_interval{100};

// The longest line a line callback is handed.
inline constexpr std::size_t line_cap_bytes = 16 * 1024;

struct RunOutcome {
  std::optional<int> exit_code;  // none when a signal ended the child
  bool timed_out = false;
  bool stopped = false;  // a line callback or should_stop asked to stop
  // What the child wrote (up to RunOptions::kept_bytes), less what a
  // callback was handed.
  std::string out;
  std::string err;

  [[nodiscard]] bool exited_cleanly() const { return exit_code == 0 && !timed_out && !stopped; }
};

// Runs `program` (a path: no PATH search) with `args`, never through a
// shell, and waits for it: standard input from /dev/null, only descriptors 0
// to 2 inherited, standard output and error captured together so that
// neither pipe fills and stalls the child, in a process group of its own.
// Answers the outcome, or the errno of a failed start (EINVAL for a NUL in
// the program or an argument). The child is always reaped and every
// descriptor closed.
std::expected<RunOutcome, int> run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                                           const RunOptions& options = {});

}  // namespace zuvi::platform
