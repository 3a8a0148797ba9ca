#include "support/another_user.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "platform/unique_fd.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {

namespace {

namespace fs = std::filesystem;

// The user a root caller gives its files to.
constexpr uid_t kNobody = 65534;
// The setuid helpers that write a user namespace's maps for a normal user,
// by their Debian paths: the caller's PATH has no say in which program runs
// with root's rights.
constexpr const char* kNewUidMap = "/usr/bin/newuidmap";
constexpr const char* kNewGidMap = "/usr/bin/newgidmap";
// Inside the namespace the caller is 0 and the other user 1.
constexpr uid_t kCallerInside = 0;
constexpr uid_t kOtherInside = 1;

std::string why(const std::string& detail) {
  return "another user's file needs root, or subordinate ids for this user: " + detail;
}

// The first id of the first range `/etc/subuid` or `/etc/subgid` grants the
// user, named by its name or its number.
std::optional<unsigned long> first_subordinate_id(const char* file, const std::string& name, unsigned long id) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const auto first = line.find(':');
    if (first == std::string::npos) continue;
    const auto second = line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string owner = line.substr(0, first);
    if (owner != name && owner != std::to_string(id)) continue;
    try {
      const unsigned long start = std::stoul(line.substr(first + 1, second - first - 1));
      if (std::stoul(line.substr(second + 1)) >= 1) return start;
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

std::string user_name(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return entry.pw_name;
  return std::to_string(uid);
}

// What the namespace's child tells its parent, one fixed record a write.
struct ChildReport {
  enum Step : int { unshared = 1, unshare_failed, done, chown_failed } step;
  int error;
  int index;
};

// The child: a user namespace of its own, then, once its parent has written
// the maps, the owner of every path changed. Only system calls after the
// fork: the runner's other threads may hold any lock of the library.
[[noreturn]] void namespace_child(int to_parent, int from_parent, const std::vector<const char*>& paths, uid_t uid,
                                  gid_t gid) {
  const auto report = [&](ChildReport::Step step, int error, int index) {
    const ChildReport record{step, error, index};
    (void)!::write(to_parent, &record, sizeof record);
  };
  if (::unshare(CLONE_NEWUSER) != 0) {
    report(ChildReport::unshare_failed, errno, 0);
    ::_exit(1);
  }
  report(ChildReport::unshared, 0, 0);
  char go = 0;
  if (::read(from_parent, &go, 1) != 1) ::_exit(1);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (::fchownat(AT_FDCWD, paths[i], uid, gid, AT_SYMLINK_NOFOLLOW) != 0) {
      report(ChildReport::chown_failed, errno, static_cast<int>(i));
      ::_exit(1);
    }
  }
  report(ChildReport::done, 0, 0);
  ::_exit(0);
}

// Kills and reaps the child when the parent leaves early.
class Reaped {
 public:
  explicit Reaped(pid_t pid) : pid_(pid) {}
  ~Reaped() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  Reaped(const Reaped&) = delete;
  Reaped& operator=(const Reaped&) = delete;

 private:
  pid_t pid_;
};

std::optional<ChildReport> next_report(int from_child) {
  ChildReport record{};
  ssize_t got = 0;
  do {
    got = ::read(from_child, &record, sizeof record);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof record)) return std::nullopt;
  return record;
}

::testing::AssertionResult write_map(const char* helper, pid_t child, unsigned long own, unsigned long subordinate) {
  auto run = platform::run_process(helper, {std::to_string(child), std::to_string(kCallerInside), std::to_string(own),
                                            "1", std::to_string(kOtherInside), std::to_string(subordinate), "1"});
  if (!run) return ::testing::AssertionFailure() << helper << " did not start: " << std::strerror(run.error());
  if (!run->exited_cleanly()) return ::testing::AssertionFailure() << helper << " failed: " << run->err;
  return ::testing::AssertionSuccess();
}

struct SubordinateIds {
  uid_t uid;
  gid_t gid;
};

// Sets the owner of each path (never followed) to `uid` and `gid` as seen
// inside a user namespace that maps the caller to 0 and `ids` to 1.
::testing::AssertionResult chown_in_namespace(const SubordinateIds& ids, const std::vector<std::string>& paths,
                                              uid_t uid, gid_t gid) {
  std::vector<const char*> names;
  names.reserve(paths.size());
  for (const std::string& path : paths) names.push_back(path.c_str());
  int up[2];
  int down[2];
  if (::pipe2(up, O_CLOEXEC) != 0) return ::testing::AssertionFailure() << "pipe: " << std::strerror(errno);
  platform::UniqueFd from_child(up[0]);
  platform::UniqueFd child_writes(up[1]);
  if (::pipe2(down, O_CLOEXEC) != 0) return ::testing::AssertionFailure() << "pipe: " << std::strerror(errno);
  platform::UniqueFd child_reads(down[0]);
  platform::UniqueFd to_child(down[1]);

  const pid_t child = ::fork();
  if (child < 0) return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
  if (child == 0) namespace_child(child_writes.get(), child_reads.get(), names, uid, gid);
  const Reaped reaped(child);
  child_writes.reset();
  child_reads.reset();

  const auto made = next_report(from_child.get());
  if (!made || made->step != ChildReport::unshared) {
    return ::testing::AssertionFailure() << "no user namespace: "
                                         << std::strerror(made ? made->error : ECHILD);
  }
  if (auto mapped = write_map(kNewUidMap, child, ::getuid(), ids.uid); !mapped) return mapped;
  if (auto mapped = write_map(kNewGidMap, child, ::getgid(), ids.gid); !mapped) return mapped;
  if (::write(to_child.get(), "g", 1) != 1) return ::testing::AssertionFailure() << "the child went away";
  const auto ended = next_report(from_child.get());
  if (!ended) return ::testing::AssertionFailure() << "the child ended without a word";
  if (ended->step != ChildReport::done) {
    return ::testing::AssertionFailure() << "chown " << paths.at(static_cast<std::size_t>(ended->index))
                                         << " in the namespace: " << std::strerror(ended->error);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult owned_as(const fs::path& path, uid_t uid, gid_t gid) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return ::testing::AssertionFailure() << path << ": " << std::strerror(errno);
  if (info.st_uid != uid || info.st_gid != gid) {
    return ::testing::AssertionFailure() << path << " belongs to " << info.st_uid << ":" << info.st_gid << ", not "
                                         << uid << ":" << gid;
  }
  return ::testing::AssertionSuccess();
}

// The subordinate ids this normal user is granted, or why there are none.
std::expected<SubordinateIds, std::string> subordinate_ids() {
  const std::string name = user_name(::getuid());
  const auto uid = first_subordinate_id("/etc/subuid", name, ::getuid());
  const auto gid = first_subordinate_id("/etc/subgid", name, ::getgid());
  if (!uid || !gid) return std::unexpected(why("none granted to " + name + " in /etc/subuid and /etc/subgid"));
  for (const char* helper : {kNewUidMap, kNewGidMap}) {
    if (::access(helper, X_OK) != 0) return std::unexpected(why(std::string(helper) + " is not installed"));
  }
  return SubordinateIds{static_cast<uid_t>(*uid), static_cast<gid_t>(*gid)};
}

}  // namespace

std::expected<AnotherUser, std::string> AnotherUser::for_files_below(const fs::path& root) {
  if (::geteuid() == 0) return AnotherUser(Way::root, kNobody, kNobody, root);
  // Tried once per process on a file of its own, given away (and taken back
  // as the trial goes): where the system refuses user namespaces, the tests
  // skip with its answer instead of failing.
  static const std::expected<SubordinateIds, std::string> ids = []() -> std::expected<SubordinateIds, std::string> {
    auto found = subordinate_ids();
    if (!found) return found;
    TempDir probe;
    write_file(probe / "probe", "");
    const AnotherUser trial(Way::subordinate_ids, found->uid, found->gid, probe.path());
    if (auto given = trial.give(probe / "probe"); !given) return std::unexpected(why(given.message()));
    return found;
  }();
  if (!ids) return std::unexpected(ids.error());
  return AnotherUser(Way::subordinate_ids, ids->uid, ids->gid, root);
}

AnotherUser::AnotherUser(AnotherUser&& other) noexcept
    : way_(other.way_), uid_(other.uid_), gid_(other.gid_), root_(std::exchange(other.root_, {})) {}

AnotherUser::~AnotherUser() {
  if (way_ == Way::root || root_.empty()) return;
  std::vector<std::string> held;
  const auto note = [&](const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && (info.st_uid == uid_ || info.st_gid == gid_)) held.push_back(path);
  };
  note(root_);
  std::error_code error;
  for (fs::recursive_directory_iterator it(root_, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    note(it->path());
  }
  if (held.empty()) return;
  if (auto back = chown_in_namespace({uid_, gid_}, held, kCallerInside, kCallerInside); !back) {
    ADD_FAILURE() << "files given to another user stay theirs below " << root_ << ": " << back.message();
  }
}

::testing::AssertionResult AnotherUser::give(const fs::path& path) const {
  if (way_ == Way::root) {
    if (::lchown(path.c_str(), uid_, gid_) != 0) {
      return ::testing::AssertionFailure() << "chown " << path << ": " << std::strerror(errno);
    }
  } else if (auto given = chown_in_namespace({uid_, gid_}, {path.string()}, kOtherInside, kOtherInside); !given) {
    return given;
  }
  return owned_as(path, uid_, gid_);
}

}  // namespace zuvi::test
