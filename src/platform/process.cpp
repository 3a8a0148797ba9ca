#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <thread>

#include "platform/files.hpp"
#include "platform/known_folders.hpp"
#include "platform/unique_fd.hpp"

extern char** environ;

namespace zuvi::platform {

namespace {

class SpawnFileActions {
 public:
  SpawnFileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnFileActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
  ~SpawnAttributes() {
    if (ok_) ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
  bool ok_ = false;
};

// waitpid(2) resumed after a signal; `status` may be null.
pid_t wait_for_exit(pid_t pid, int* status) {
  pid_t done = -1;
  do {
    done = ::waitpid(pid, status, 0);
  } while (done < 0 && errno == EINTR);
  return done;
}

// What every child gets: standard input from /dev/null, `output` (when
// given) as standard output and error, no other descriptor, an empty signal
// mask and default signal handling, plus `flags` (its session or group).
int prepare_child(SpawnFileActions& actions, SpawnAttributes& attributes, short flags, const int* output) {
  if (!actions.ok() || !attributes.ok()) return ENOMEM;
  int error = ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (error == 0 && output != nullptr) {
    error = ::posix_spawn_file_actions_adddup2(actions.get(), output[0], STDOUT_FILENO);
    if (error == 0) error = ::posix_spawn_file_actions_adddup2(actions.get(), output[1], STDERR_FILENO);
  }
  // Descriptors of other libraries may lack close-on-exec; the child gets none of them.
  if (error == 0) error = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
  if (error != 0) return error;

  sigset_t no_signals;
  sigset_t all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  error = ::posix_spawnattr_setsigmask(attributes.get(), &no_signals);
  if (error == 0) error = ::posix_spawnattr_setsigdefault(attributes.get(), &all_signals);
  if (error == 0) {
    error = ::posix_spawnattr_setflags(attributes.get(), static_cast<short>(POSIX_SPAWN_SETSIGMASK |
                                                                           POSIX_SPAWN_SETSIGDEF | flags));
  }
  return error;
}

std::expected<std::vector<char*>, int> argument_vector(const std::string& program,
                                                       const std::vector<std::string>& args) {
  if (holds_nul(program)) return std::unexpected(EINVAL);
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    if (holds_nul(arg)) return std::unexpected(EINVAL);
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

// Starts the child of spawn_detached and spawn_watched; the caller reaps it.
std::expected<pid_t, int> start_in_own_session(const std::string& program, const std::vector<std::string>& args) {
  auto argv = argument_vector(program, args);
  if (!argv) return std::unexpected(argv.error());
  SpawnFileActions actions;
  SpawnAttributes attributes;
  if (const int error = prepare_child(actions, attributes, POSIX_SPAWN_SETSID, nullptr); error != 0) {
    return std::unexpected(error);
  }

  pid_t pid = -1;
  if (const int error = ::posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv->data(), environ);
      error != 0) {
    return std::unexpected(error);
  }
  return pid;
}

void reap_in_background(pid_t pid) {
  try {
    std::thread(wait_for_exit, pid, nullptr).detach();
  } catch (...) {
    // No thread to spare: the child stays a zombie until this process ends,
    // which is better than holding the caller until the child exits.
  }
}

}  // namespace

std::expected<pid_t, int> spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  auto pid = start_in_own_session(program, args);
  if (pid) reap_in_background(*pid);
  return pid;
}

std::expected<WatchedChild, int> spawn_watched(const std::string& program, const std::vector<std::string>& args,
                                               std::chrono::milliseconds patience, std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  auto pid = start_in_own_session(program, args);
  if (!pid) return std::unexpected(pid.error());
  // Nobody else waits for the child, so its pid stays its own until it is
  // reaped here: the descriptor cannot name another process.
  const UniqueFd exit_fd(static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0)));
  const Clock::time_point deadline = Clock::now() + patience;
  for (;;) {
    int status = 0;
    pid_t done = -1;
    do {
      done = ::waitpid(*pid, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == *pid) {
      WatchedChild ended;
      if (WIFEXITED(status)) ended.exit_code = WEXITSTATUS(status);
      return ended;
    }
    // Reaped elsewhere (SIGCHLD ignored): its end is not known.
    if (done < 0) return WatchedChild{.running = true, .exit_code = std::nullopt};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || stop.stop_requested()) break;
    // The stop is looked at now and then; without a descriptor, the child too.
    const auto slice = std::min(left, exit_fd.get() < 0 ? std::chrono::milliseconds(20) : stop_check_interval);
    pollfd fd{exit_fd.get(), POLLIN, 0};
    if (::poll(&fd, exit_fd.get() < 0 ? 0 : 1, static_cast<int>(slice.count())) < 0 && errno != EINTR) break;
  }
  reap_in_background(*pid);
  return WatchedChild{.running = true, .exit_code = std::nullopt};
}

std::expected<pid_t, int> spawn_own_copy() {
  const auto executable = executable_file();
  if (!executable) return std::unexpected(executable.error());
  auto command_line = read_regular_file("/proc/self/cmdline");
  if (!command_line) return std::unexpected(command_line.error().not_regular ? EINVAL : command_line.error().error);
  // NUL-separated, argv[0] first; the file itself is started, not argv[0].
  std::vector<std::string> args;
  std::string_view rest = *command_line;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    args.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  if (!args.empty()) args.erase(args.begin());
  return spawn_detached(executable->native(), args);
}

namespace {

// One of the child's two output pipes as it is drained: what came, or with a
// line callback only what has not been handed to it yet, or nothing when a
// piece callback takes it all.
struct Drain {
  UniqueFd fd;
  std::string* text = nullptr;
  const std::function<bool(std::string_view)>* on_piece = nullptr;
  std::size_t kept_bytes = std::numeric_limits<std::size_t>::max();
  bool open = true;
  // Inside a line that was cut at the cap: what comes up to its line feed
  // is dropped.
  bool cutting = false;
};

class RunningChild {
 public:
  RunningChild(pid_t pid, UniqueFd exit_fd) : pid_(pid), exit_fd_(std::move(exit_fd)) {}
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;
  ~RunningChild() {
    if (!reaped_) {
      kill_group();
      reap();
    }
  }

  [[nodiscard]] int exit_fd() const { return exit_fd_.get(); }

  // The child is still unreaped (a zombie at worst), so its group id cannot
  // have passed to another process: the signal reaches only its own group.
  void kill_group() const { ::kill(-pid_, SIGKILL); }

  // Whether the child has ended; it is not reaped yet, so it keeps its group.
  [[nodiscard]] bool has_ended() const {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    return info.si_pid == pid_;
  }

  std::optional<int> reap() {
    int status = 0;
    const pid_t done = wait_for_exit(pid_, &status);
    reaped_ = true;
    if (done == pid_ && WIFEXITED(status)) return WEXITSTATUS(status);
    return std::nullopt;
  }

 private:
  pid_t pid_;
  UniqueFd exit_fd_;  // readable once the child has ended; none on kernels without pidfd
  bool reaped_ = false;
};

enum class ReadState {
  drained,  // nothing more there for now
  more,     // the budget ran out with more perhaps waiting
  ended,    // end of file (or a read error): the pipe is done
  stop,     // the piece callback asked to stop the child
};

// What one look at a pipe reads at most: a child that writes without pause
// must still let the caller look at its clock and its stop check.
constexpr std::size_t read_budget = 1024 * 1024;

// Reads what is there without blocking, up to read_budget bytes.
ReadState read_available(Drain& drain) {
  char buffer[64 * 1024];
  std::size_t taken = 0;
  while (taken < read_budget) {
    const ssize_t n = ::read(drain.fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      const auto size = static_cast<std::size_t>(n);
      taken += size;
      if (drain.on_piece != nullptr) {
        if (!(*drain.on_piece)(std::string_view(buffer, size))) return ReadState::stop;
      } else if (drain.text->size() < drain.kept_bytes) {
        drain.text->append(buffer, std::min(size, drain.kept_bytes - drain.text->size()));
      }
      if (size < sizeof buffer) return ReadState::drained;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadState::drained;
    return ReadState::ended;
  }
  return ReadState::more;
}

// Hands every complete line since the last call to `on_line`; with
// `at_end`, the rest as a last line. False when `on_line` asked to stop.
// Lines handed on are dropped from the text: a long run (an encoder's
// progress report) would otherwise keep all it ever wrote for nobody. A line
// longer than the cap is handed on cut as soon as the cap is reached, and
// the rest of it is dropped as it comes, so the text never holds more than
// the cap and one read.
bool report_lines(Drain& drain, const std::function<bool(std::string_view)>& on_line, bool at_end) {
  if (!on_line) return true;
  std::string& text = *drain.text;
  std::size_t from = 0;
  bool go_on = true;
  while (go_on && from < text.size()) {
    const std::size_t end = text.find('\n', from);
    if (drain.cutting) {
      if (end == std::string::npos) {
        from = text.size();
        break;
      }
      drain.cutting = false;
      from = end + 1;
      continue;
    }
    const std::size_t length = (end == std::string::npos ? text.size() : end) - from;
    if (length > line_cap_bytes) {
      go_on = on_line(std::string_view(text.data() + from, line_cap_bytes));
      if (end == std::string::npos) {
        drain.cutting = true;
        from = text.size();
      } else {
        from = end + 1;
      }
      continue;
    }
    if (end == std::string::npos) {
      if (at_end) {
        go_on = on_line(std::string_view(text.data() + from, length));
        from = text.size();
      }
      break;
    }
    go_on = on_line(std::string_view(text.data() + from, length));
    from = end + 1;
  }
  text.erase(0, from);
  return go_on;
}

std::expected<std::array<UniqueFd, 2>, int> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  return std::array<UniqueFd, 2>{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

}  // namespace

std::expected<RunOutcome, int> run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                                           const RunOptions& options) {
  using Clock = std::chrono::steady_clock;
  const std::string& path = program.native();
  auto argv = argument_vector(path, args);
  if (!argv) return std::unexpected(argv.error());
  auto out_pipe = make_pipe();
  if (!out_pipe) return std::unexpected(out_pipe.error());
  auto err_pipe = make_pipe();
  if (!err_pipe) return std::unexpected(err_pipe.error());

  SpawnFileActions actions;
  SpawnAttributes attributes;
  const int outputs[2] = {(*out_pipe)[1].get(), (*err_pipe)[1].get()};
  int error = prepare_child(actions, attributes, POSIX_SPAWN_SETPGROUP, outputs);
  if (error == 0) error = ::posix_spawnattr_setpgroup(attributes.get(), 0);
  if (error == 0 && !options.working_folder.empty()) {
    error = holds_nul(options.working_folder.native())
                ? EINVAL
                : ::posix_spawn_file_actions_addchdir_np(actions.get(), options.working_folder.c_str());
  }
  if (error != 0) return std::unexpected(error);

  const Clock::time_point started = Clock::now();
  pid_t pid = -1;
  error = ::posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), argv->data(), environ);
  if (error != 0) return std::unexpected(error);
  // Only the child holds the write ends now, so the pipes end when it (and
  // whatever it started) is gone.
  (*out_pipe)[1].reset();
  (*err_pipe)[1].reset();
  // A descriptor that becomes readable when the child ends (the C library
  // of this system declares no wrapper for it).
  RunningChild child(pid, UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))));

  RunOutcome outcome;
  Drain drains[2] = {{std::move((*out_pipe)[0]), &outcome.out}, {std::move((*err_pipe)[0]), &outcome.err}};
  for (Drain& drain : drains) ::fcntl(drain.fd.get(), F_SETFL, O_NONBLOCK);
  if (options.on_output_piece) drains[0].on_piece = &options.on_output_piece;
  // A stream with a line callback is held to the line cap instead: what waits
  // for its line feed is not cut short of that.
  if (!options.on_output_line) drains[0].kept_bytes = options.kept_bytes;
  if (!options.on_error_line) drains[1].kept_bytes = options.kept_bytes;
  const auto line_callback = [&](int stream) -> const std::function<bool(std::string_view)>& {
    return stream == 0 ? options.on_output_line : options.on_error_line;
  };
  // Takes what one look at a pipe finds and hands on the lines it completes;
  // a callback's refusal stops the child.
  const auto look = [&](int stream) {
    Drain& drain = drains[stream];
    ReadState state = read_available(drain);
    drain.open = state == ReadState::drained || state == ReadState::more;
    if (state != ReadState::stop && !report_lines(drain, line_callback(stream), !drain.open)) state = ReadState::stop;
    if (state == ReadState::stop) outcome.stopped = true;
    return state;
  };

  bool ended = false;
  const auto remaining_ms = [&]() -> int {
    // Without a way to hear of the child's end, look again now and then.
    int check = child.exit_fd() < 0 && !ended ? 50 : -1;
    if (options.should_stop) {
      const int interval = static_cast<int>(stop_check_interval.count());
      check = check < 0 ? interval : std::min(check, interval);
    }
    if (!options.time_limit) return check;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(started + *options.time_limit - Clock::now());
    const int limit = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    return check < 0 ? limit : std::min(check, limit);
  };
  const auto finish = [&](bool killed) {
    // What the group wrote before it ended is in the pipes; anything still
    // holding them open has left the group and is not waited for, nor is
    // more than a few pipes' worth of what it goes on writing taken.
    if (killed) child.kill_group();
    for (int stream = 0; stream < 2; ++stream) {
      for (int round = 0; round < 16 && drains[stream].open && !outcome.stopped; ++round) {
        if (look(stream) != ReadState::more) break;
      }
    }
  };

  while (drains[0].open || drains[1].open || !ended) {
    pollfd fds[3];
    nfds_t count = 0;
    int slot[3] = {-1, -1, -1};
    for (int i = 0; i < 2; ++i) {
      if (drains[i].open) {
        slot[count] = i;
        fds[count++] = {drains[i].fd.get(), POLLIN, 0};
      }
    }
    if (!ended && child.exit_fd() >= 0) fds[count++] = {child.exit_fd(), POLLIN, 0};
    const int ready = ::poll(fds, count, remaining_ms());
    if (ready < 0 && errno != EINTR) {
      finish(true);
      break;
    }
    for (nfds_t i = 0; i < count && ready > 0; ++i) {
      if (slot[i] < 0 || fds[i].revents == 0) continue;
      if (look(slot[i]) == ReadState::stop) break;
    }
    if (!outcome.stopped && options.should_stop && options.should_stop()) outcome.stopped = true;
    if (outcome.stopped) {
      finish(true);
      break;
    }
    if (!ended && child.has_ended()) {
      ended = true;
      // Its children may still hold the pipes: they go with it.
      finish(true);
      break;
    }
    if (options.time_limit && Clock::now() - started >= *options.time_limit) {
      outcome.timed_out = true;
      finish(true);
      break;
    }
  }
  // Lines still unreported: what came with the child's end, and last lines
  // without a line feed.
  for (int i = 0; i < 2 && !outcome.stopped; ++i) {
    if (!report_lines(drains[i], line_callback(i), true)) outcome.stopped = true;
  }
  outcome.exit_code = child.reap();
  if (outcome.timed_out || outcome.stopped) outcome.exit_code.reset();
  return outcome;
}

}  // namespace zuvi::platform
