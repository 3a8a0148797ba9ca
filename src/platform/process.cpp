#include "platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/files.hpp"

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

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::expected<pid_t, int> spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  if (holds_nul(program)) return std::unexpected(EINVAL);
  for (const std::string& arg : args) {
    if (holds_nul(arg)) return std::unexpected(EINVAL);
  }
  SpawnFileActions actions;
  SpawnAttributes attributes;
  if (!actions.ok() || !attributes.ok()) return std::unexpected(ENOMEM);

  int error = ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Descriptors of other libraries may lack close-on-exec; the child gets none of them.
  if (error == 0) error = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
  if (error != 0) return std::unexpected(error);

  sigset_t no_signals;
  sigset_t all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  error = ::posix_spawnattr_setsigmask(attributes.get(), &no_signals);
  if (error == 0) error = ::posix_spawnattr_setsigdefault(attributes.get(), &all_signals);
  if (error == 0) {
    error = ::posix_spawnattr_setflags(attributes.get(),
                                       POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  }
  if (error != 0) return std::unexpected(error);

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  error = ::posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  if (error != 0) return std::unexpected(error);

  try {
    std::thread(reap, pid).detach();
  } catch (...) {
    // No thread to spare: the child stays a zombie until this process ends,
    // which is better than holding the caller until the child exits.
  }
  return pid;
}

std::expected<pid_t, int> spawn_own_copy() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error.value());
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
  return spawn_detached(executable.native(), args);
}

}  // namespace zuvi::platform
