#include "platform/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/another_user.hpp"
#include "support/device_node.hpp"
#include "support/file_privileges.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::platform {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

TEST(PlatformMoveNoReplace, MovesToAFreeNameAndNeverOverAnExistingOne) {
  TempDir dir;
  write_file(dir / "a", "a");
  write_file(dir / "b", "b");
  fs::create_directory(dir / "folder");

  auto refused = move_no_replace(dir / "a", dir / "b");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), EEXIST);
  EXPECT_EQ(read_file(dir / "a"), "a");
  EXPECT_EQ(read_file(dir / "b"), "b");
  // A dangling link holds its name as well.
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  EXPECT_EQ(move_no_replace(dir / "a", dir / "dangling").error(), EEXIST);

  ASSERT_TRUE(move_no_replace(dir / "a", dir / "c").has_value());
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_EQ(read_file(dir / "c"), "a");
  ASSERT_TRUE(move_no_replace(dir / "folder", dir / "moved").has_value());
  EXPECT_TRUE(fs::is_directory(dir / "moved"));
  EXPECT_EQ(move_no_replace(dir / "moved", dir / "b").error(), EEXIST);
}

TEST(PlatformDirectory, ReadsEntryTypesWithoutFollowingLinks) {
  TempDir dir;
  write_file(dir / "file", "");
  fs::create_directory(dir / "folder");
  fs::create_directory_symlink(dir / "folder", dir / "folder-link");
  fs::create_symlink(dir / "file", dir / "file-link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);

  auto directory = Directory::open(dir.path());
  ASSERT_TRUE(directory.has_value());
  const Directory::Listing listing = directory->read_all();
  EXPECT_EQ(listing.error, 0);
  std::map<std::string, EntryType> types;
  for (const DirectoryEntry& entry : listing.entries) types[entry.name] = entry.type;
  EXPECT_EQ(types, (std::map<std::string, EntryType>{{"fifo", EntryType::other},
                                                     {"file", EntryType::regular},
                                                     {"file-link", EntryType::symlink},
                                                     {"folder", EntryType::directory},
                                                     {"folder-link", EntryType::symlink}}));

  EXPECT_TRUE(directory->open_child("folder").has_value());
  EXPECT_FALSE(directory->open_child("folder-link").has_value());
  EXPECT_EQ(directory->open_child("file").error(), ENOTDIR);
  EXPECT_EQ(Directory::open(dir / "missing").error(), ENOENT);
}

// A search for one name reads the folder only up to it: the entries after
// it are still there for the next read, none skipped, none read twice.
TEST(PlatformDirectory, FindsTheFirstMatchingNameAndReadsNoFurther) {
  TempDir dir;
  for (int i = 0; i < 40; ++i) write_file(dir / ("file-" + std::to_string(i)), "");
  fs::create_directory(dir / "Trip.zvw");

  auto directory = Directory::open(dir.path());
  ASSERT_TRUE(directory.has_value());
  std::vector<std::string> asked;
  const auto found = directory->first_name_where([&asked](std::string_view name) {
    asked.emplace_back(name);
    return name.ends_with(".zvw");
  });
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, std::optional<std::string>("Trip.zvw"));
  EXPECT_EQ(asked.back(), "Trip.zvw");
  std::vector<std::string> seen = asked;
  for (const DirectoryEntry& entry : directory->read_all().entries) seen.push_back(entry.name);
  std::ranges::sort(seen);
  EXPECT_EQ(std::ranges::adjacent_find(seen), seen.end());
  EXPECT_EQ(seen.size(), 41u);

  auto again = Directory::open(dir.path());
  ASSERT_TRUE(again.has_value());
  std::size_t names = 0;
  const auto none = again->first_name_where([&names](std::string_view name) {
    ++names;
    return name == "." || name == ".." || name == "missing";
  });
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, std::nullopt);
  EXPECT_EQ(names, 41u);
}

// Bound to a UNIX socket at `at`: a socket file, as a server leaves one.
void make_socket(const fs::path& at) {
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(at.native().size(), sizeof address.sun_path);
  at.native().copy(address.sun_path, at.native().size());
  EXPECT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(listener);
}

// Whatever is not a file is refused as one: also a socket and a device node
// with no device behind it, which cannot even be opened (ENXIO).
TEST(PlatformOpenRegularFile, RefusesWhatIsNoFileWithoutBlocking) {
  TempDir dir;
  write_file(dir / "file", "content");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_symlink(dir / "file", dir / "link");
  make_socket(dir / "socket");
  ASSERT_EQ(::mknod((dir / "no-device").c_str(), S_IFCHR | 0644, makedev(0, 0)), 0) << std::strerror(errno);
  fs::create_symlink(dir / "socket", dir / "socket-link");

  for (const fs::path& path : {dir / "fifo", dir.path(), dir / "socket", dir / "no-device", dir / "socket-link"}) {
    SCOPED_TRACE(path);
    const auto started = std::chrono::steady_clock::now();
    auto refused = open_regular_file(AT_FDCWD, path, true);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().not_regular) << std::strerror(refused.error().error);
  }

  EXPECT_TRUE(open_regular_file(AT_FDCWD, dir / "link", true).has_value());
  auto not_followed = open_regular_file(AT_FDCWD, dir / "link", false);
  ASSERT_FALSE(not_followed.has_value());
  EXPECT_EQ(not_followed.error().error, ELOOP);

  auto file = open_regular_file(AT_FDCWD, dir / "file", true);
  ASSERT_TRUE(file.has_value());
  auto out = create_file_exclusive(dir / "copy");
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*copy_contents(file->fd.get(), out->get()), 7U);
  EXPECT_EQ(read_file(dir / "copy"), "content");
}

// The files that are opened for writing in place (a resumable part, a part
// being unpacked) refuse a link at their name, so the bytes never land
// elsewhere and no file is made elsewhere, and refuse what is not a file at
// once instead of blocking on it. (A lock file replaces such an entry
// instead; see PlatformLockFile.)
TEST(PlatformInPlaceWrites, RefuseLinksAndSpecialFilesWithoutBlocking) {
  TempDir dir;
  write_file(dir / "elsewhere", "theirs");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "elsewhere", dir / "file-link");
  fs::create_symlink(dir / "nothing", dir / "dangling");
  fs::create_symlink(dir / "folder", dir / "folder-link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const auto before = test::snapshot_below(dir.path() / "folder");
  using Open = std::function<std::expected<UniqueFd, int>(const fs::path&)>;
  const std::vector<std::pair<std::string, Open>> opens = {
      {"append", [](const fs::path& path) { return open_for_append(path); }},
      {"truncate", [](const fs::path& path) { return open_truncated(path); }},
  };
  for (const auto& [kind, open] : opens) {
    SCOPED_TRACE(kind);
    for (const char* name : {"file-link", "dangling", "folder-link"}) EXPECT_EQ(open(dir / name).error(), ELOOP) << name;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(open(dir / "fifo").error(), EINVAL);
    EXPECT_EQ(open("/dev/null").error(), EINVAL);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(open(std::string((dir / "x").string() + std::string(1, '\0'))).error(), EINVAL);
    EXPECT_TRUE(open(dir / ("made-" + kind)).has_value());
  }
  EXPECT_EQ(read_file(dir / "elsewhere"), "theirs");
  EXPECT_FALSE(fs::exists(dir / "nothing"));
  EXPECT_EQ(test::snapshot_below(dir.path() / "folder"), before);

  write_file(dir / "part", "old content");
  auto truncated = open_truncated(dir / "part");
  ASSERT_TRUE(truncated.has_value());
  EXPECT_EQ(fs::file_size(dir / "part"), 0u);
}

// Whatever holds a lock file's name besides a file, planted or left by
// accident, would keep every later lock out for good: it is replaced by a new
// empty file, and what a link led to is never opened, made or changed. A
// folder is refused. A held lock is the one answer EWOULDBLOCK gives.
TEST(PlatformLockFile, StrayEntriesAreReplacedNeverFollowedAndAFolderRefused) {
  TempDir dir;
  write_file(dir / "elsewhere", "theirs");
  fs::create_directories(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const fs::path locks = dir / "locks";
  fs::create_directories(locks);
  struct Case {
    std::string kind;
    std::function<void(const fs::path&)> plant;
  };
  const std::vector<Case> cases = {
      {"a link to a file", [&](const fs::path& at) { fs::create_symlink(dir / "elsewhere", at); }},
      {"a dangling link", [&](const fs::path& at) { fs::create_symlink(dir / "nothing", at); }},
      {"a link to a folder", [&](const fs::path& at) { fs::create_symlink(dir / "folder", at); }},
      {"a link loop", [&](const fs::path& at) { fs::create_symlink(at, at); }},
      {"a link to a FIFO", [&](const fs::path& at) { fs::create_symlink(dir / "fifo", at); }},
      {"a link to a device", [&](const fs::path& at) { fs::create_symlink("/dev/null", at); }},
      {"a FIFO", [&](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"a socket", make_socket},
      {"a device node", [&](const fs::path& at) { ASSERT_TRUE(test::make_device_node(at, makedev(1, 3), 0600)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const fs::path lock = locks / "download.lock";
    c.plant(lock);
    const auto started = std::chrono::steady_clock::now();
    {
      auto held = lock_file_exclusive(lock);
      ASSERT_TRUE(held.has_value()) << held.error();
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
      EXPECT_EQ(fs::file_size(lock), 0u);
      EXPECT_EQ(lock_file_exclusive(lock).error(), EWOULDBLOCK);
    }
    EXPECT_TRUE(lock_file_exclusive(lock).has_value());
    fs::remove(lock);
  }
  EXPECT_EQ(read_file(dir / "elsewhere"), "theirs");
  EXPECT_FALSE(fs::exists(dir / "nothing"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // Many takers meeting one stray entry: one lock, all others kept out (a
  // taker that replaced the entry never removes the file another has made
  // and locked meanwhile).
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const fs::path lock = locks / "download.lock";
    fs::create_symlink(dir / "nothing", lock);
    std::vector<std::expected<UniqueFd, int>> taken;
    for (int i = 0; i < 8; ++i) taken.emplace_back(std::unexpected(0));
    {
      std::vector<std::jthread> takers;
      for (auto& result : taken) takers.emplace_back([&result, &lock] { result = lock_file_exclusive(lock); });
    }
    EXPECT_EQ(std::ranges::count_if(taken, [](const auto& result) { return result.has_value(); }), 1);
    EXPECT_EQ(std::ranges::count_if(taken, [](const auto& result) { return !result && result.error() == EWOULDBLOCK; }),
              7);
    taken.clear();
    fs::remove(lock);
  }

  write_file(locks / "download.lock" / "inside", "kept");
  EXPECT_EQ(lock_file_exclusive(locks / "download.lock").error(), EISDIR);
  EXPECT_EQ(read_file(locks / "download.lock" / "inside"), "kept");
}

TEST(PlatformDirectory, AFolderOfOursIsOpenedOnlyAsItselfAndItsEntriesActedOnThere) {
  TempDir dir;
  write_file(dir / "real" / "a", "a");
  fs::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_FALSE(Directory::open_unlinked(dir / "link").has_value());
  auto real = Directory::open_unlinked(dir / "real");
  ASSERT_TRUE(real.has_value());
  fs::create_symlink(dir / "real" / "a", dir / "real" / "b");
  EXPECT_TRUE(S_ISLNK(real->entry_status("b")->st_mode));
  EXPECT_TRUE(real->remove_entry("b").has_value());
  EXPECT_EQ(read_file(dir / "real" / "a"), "a");
  EXPECT_EQ(real->remove_entry("gone").error(), ENOENT);

  // The last write time of a link is the link's own; its file keeps its time.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(5);
  fs::last_write_time(dir / "real" / "a", old);
  fs::create_symlink(dir / "real" / "a", dir / "real" / "c");
  ASSERT_TRUE(touch_file(dir / "real" / "c").has_value());
  EXPECT_EQ(fs::last_write_time(dir / "real" / "a"), old);
}

TEST(PlatformReading, AFileLargerThanItsLimitIsRefusedUnread) {
  TempDir dir;
  write_file(dir / "small", "12345");
  EXPECT_EQ(read_regular_file_up_to(dir / "small", 5), "12345");
  EXPECT_EQ(read_regular_file_up_to(dir / "small", 4).error().error, EFBIG);
  write_file(dir / "huge", "");
  fs::resize_file(dir / "huge", std::uint64_t{1} << 30);
  EXPECT_EQ(read_regular_file_up_to(dir / "huge", 1 << 20).error().error, EFBIG);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_TRUE(read_regular_file_up_to(dir / "fifo", 10).error().not_regular);
}

TEST(PlatformReading, AnOpenFileIsReadFromItsDescriptorUpToItsLimit) {
  TempDir dir;
  write_file(dir / "small", "12345");
  auto small = open_regular_file(AT_FDCWD, dir / "small", false);
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(read_open_file_up_to(*small, 5), "12345");
  write_file(dir / "huge", "");
  fs::resize_file(dir / "huge", std::uint64_t{1} << 30);
  auto huge = open_regular_file(AT_FDCWD, dir / "huge", false);
  ASSERT_TRUE(huge.has_value());
  EXPECT_EQ(read_open_file_up_to(*huge, 1 << 20).error(), EFBIG);
}

// A second name for an open file replaces whatever holds the name (a link
// there is never followed) and copies nothing: the name leads to the very
// same file. Nothing but that name is left in the folder.
TEST(PlatformLinkReplacing, GivesAnOpenFileASecondNameInOneStep) {
  TempDir dir;
  const fs::path folder = dir / "folder";
  write_file(folder / "source", "bytes");
  write_file(dir / "elsewhere" / "file", "theirs");
  auto source = open_regular_file(AT_FDCWD, folder / "source", false);
  ASSERT_TRUE(source.has_value());
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> held_by = {
      {"nothing", [](const fs::path&) {}},
      {"a file", [](const fs::path& name) { write_file(name, "older"); }},
      {"a link to a file elsewhere",
       [&](const fs::path& name) { fs::create_symlink(dir / "elsewhere" / "file", name); }},
      {"a link to nothing yet", [&](const fs::path& name) { fs::create_symlink(dir / "elsewhere" / "new", name); }},
      {"the file itself", [&](const fs::path& name) { fs::create_hard_link(folder / "source", name); }},
  };
  for (const auto& [holder, plant] : held_by) {
    SCOPED_TRACE(holder);
    fs::remove(folder / "kept");
    plant(folder / "kept");
    const auto elsewhere = test::snapshot_below(dir / "elsewhere");

    ASSERT_TRUE(link_replacing(source->fd.get(), folder / "kept").has_value());

    const auto kept = link_status(folder / "kept");
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->st_dev == source->info.st_dev && kept->st_ino == source->info.st_ino);
    EXPECT_EQ(kept->st_nlink, 2U);
    EXPECT_EQ(test::entries_of(folder), (std::vector<std::string>{"kept", "source"}));
    EXPECT_EQ(test::snapshot_below(dir / "elsewhere"), elsewhere);
  }
  EXPECT_FALSE(fs::exists(dir / "elsewhere" / "new"));
  EXPECT_EQ(read_file(folder / "source"), "bytes");
}

TEST(PlatformLinkReplacing, RefusesWithoutLeavingATemporaryAndRemovesOrphans) {
  TempDir dir;
  write_file(dir / "source", "bytes");
  auto source = open_regular_file(AT_FDCWD, dir / "source", false);
  ASSERT_TRUE(source.has_value());

  fs::create_directory(dir / "folder");
  EXPECT_EQ(link_replacing(source->fd.get(), dir / "folder").error(), EISDIR);
  EXPECT_EQ(test::entries_of(dir.path()), (std::vector<std::string>{"folder", "source"}));
  EXPECT_EQ(link_status(dir / "source")->st_nlink, 1U);

  // Another process's lock on the file: a temporary name of its own.
  UniqueFd other(::open((dir / "source").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(link_replacing(source->fd.get(), dir / "kept").error(), EWOULDBLOCK);
  other.reset();

  // An orphan as a killed process leaves it: the staging name, nobody's lock.
  fs::create_hard_link(dir / "source", dir / ".kept.zuvitmpAbCd1234");
  ASSERT_TRUE(link_replacing(source->fd.get(), dir / "kept").has_value());
  EXPECT_EQ(test::entries_of(dir.path()), (std::vector<std::string>{"folder", "kept", "source"}));

  // A file whose last name is gone cannot be given one.
  fs::remove(dir / "source");
  fs::remove(dir / "kept");
  EXPECT_EQ(link_replacing(source->fd.get(), dir / "kept").error(), ENOENT);
  EXPECT_EQ(test::entries_of(dir.path()), std::vector<std::string>{"folder"});
}

// Whether the system refuses a hard link to a file the caller neither owns
// nor may read and write (fs.protected_hardlinks, on by default).
bool hard_links_protected() {
  std::ifstream setting("/proc/sys/fs/protected_hardlinks");
  int value = 0;
  return setting >> value && value != 0;
}

struct FailedLinkCase {
  const char* name;
  bool another_users;  // the file is another user's, of `mode`
  mode_t mode;
  bool sticky_folder;  // in a folder of that user with mode 1777
  bool remove_source;  // its name is gone once it is open
  int error;
  // Refused only by the protected hard links: where the system has them off,
  // the link is given and the name then holds the file.
  bool unless_links_unprotected = false;
};

void PrintTo(const FailedLinkCase& row, std::ostream* out) { *out << row.name; }

class PlatformFailedLink : public ::testing::TestWithParam<FailedLinkCase> {};

// A link that fails leaves what held the destination as it was: the old
// file is replaced only by the final rename, never removed ahead of it.
TEST_P(PlatformFailedLink, LeavesWhatHeldTheNameWhole) {
  const FailedLinkCase& row = GetParam();
  TempDir dir;
  std::optional<test::AnotherUser> other;
  if (row.another_users) {
    auto found = test::AnotherUser::for_files_below(dir.path());
    if (!found) GTEST_SKIP() << found.error();
    other.emplace(std::move(*found));
  }
  const fs::path folder = dir / "folder";
  fs::create_directory(folder);
  if (row.sticky_folder) {
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    ASSERT_TRUE(other->give(folder));
  }
  write_file(folder / "source", "bytes");
  write_file(folder / "kept", "older");
  ASSERT_EQ(::chmod((folder / "source").c_str(), row.mode), 0);
  if (row.another_users) {
    ASSERT_TRUE(other->give(folder / "source"));
  }
  const auto older = link_status(folder / "kept");
  ASSERT_TRUE(older.has_value());
  auto source = hold_regular_file(folder / "source");
  ASSERT_TRUE(source.has_value());
  if (row.remove_source) fs::remove(folder / "source");

  std::expected<void, int> linked = std::unexpected(-1);
  ASSERT_TRUE(test::run_without_file_privileges([&] { linked = link_replacing(source->fd.get(), folder / "kept"); }));

  const auto kept = link_status(folder / "kept");
  ASSERT_TRUE(kept.has_value()) << "nothing holds the name: " << std::strerror(kept.error());
  const int error = row.unless_links_unprotected && !hard_links_protected() ? 0 : row.error;
  if (error == 0) {
    ASSERT_TRUE(linked.has_value()) << linked.error();
    EXPECT_TRUE(kept->st_dev == source->info.st_dev && kept->st_ino == source->info.st_ino);
    return;
  }
  ASSERT_FALSE(linked.has_value());
  EXPECT_EQ(linked.error(), error);
  EXPECT_TRUE(kept->st_dev == older->st_dev && kept->st_ino == older->st_ino);
  EXPECT_EQ(read_file(folder / "kept"), "older");
  const std::vector<std::string> left =
      row.remove_source ? std::vector<std::string>{"kept"} : std::vector<std::string>{"kept", "source"};
  EXPECT_EQ(test::entries_of(folder), left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformFailedLink,
    ::testing::Values(FailedLinkCase{"AFileWhoseNameIsGone", false, 0644, false, true, ENOENT},
                      // Refused by the protected hard links, on by default.
                      FailedLinkCase{"AnotherUsersFile", true, 0600, false, false, EPERM, true},
                      // One the caller may read and write, which the
                      // protected hard links let it link: refused before any
                      // name is made, as a temporary name of it could be
                      // neither moved nor removed there.
                      FailedLinkCase{"AnotherUsersFileInAStickyFolder", true, 0666, true, false, EPERM}),
    [](const ::testing::TestParamInfo<FailedLinkCase>& info) { return std::string(info.param.name); });

// A file this process may not open (its mode) still gets its second name, as
// a name needs no read access; its temporary name lives without the lock. A
// clean-up with the same rights cannot open such a name and leaves it alone,
// so it never takes a live one for an orphan; one that can open it (here,
// once the owner may read it again) removes the orphan a killed process left.
TEST(PlatformLinkReplacing, GivesAFileItMayNotOpenASecondNameWithoutTheLock) {
  for (const mode_t mode : {mode_t{0}, mode_t{0200}}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    write_file(dir / "source", "bytes");
    write_file(dir / "kept", "older");
    ASSERT_EQ(::chmod((dir / "source").c_str(), mode), 0);
    const fs::path orphan = dir / ".kept.zuvitmpAbCd1234";

    ASSERT_TRUE(test::run_without_file_privileges([&] {
      auto source = hold_regular_file(dir / "source");
      ASSERT_TRUE(source.has_value());
      ASSERT_EQ(reopen_descriptor(source->fd.get()).error(), EACCES);

      ASSERT_TRUE(link_replacing(source->fd.get(), dir / "kept").has_value());

      const auto kept = link_status(dir / "kept");
      ASSERT_TRUE(kept.has_value());
      EXPECT_TRUE(kept->st_dev == source->info.st_dev && kept->st_ino == source->info.st_ino);
      EXPECT_EQ(kept->st_nlink, 2U);
      EXPECT_EQ(test::entries_of(dir.path()), (std::vector<std::string>{"kept", "source"}));

      ASSERT_EQ(::link((dir / "source").c_str(), orphan.c_str()), 0);
      remove_stale_temporaries(dir.path(), "kept");
      EXPECT_TRUE(name_is_taken(orphan));
    }));
    ASSERT_EQ(::chmod((dir / "source").c_str(), mode | S_IRUSR), 0);
    remove_stale_temporaries(dir.path(), "kept");
    EXPECT_EQ(test::entries_of(dir.path()), (std::vector<std::string>{"kept", "source"}));
    EXPECT_EQ(read_file(dir / "kept"), "bytes");
  }
}

// Held without being opened for its bytes: no permission on the file is
// needed, and nothing but a regular file is held; a link is never followed
// and a FIFO never blocks.
TEST(PlatformHoldRegularFile, HoldsAFileItMayNotOpenAndNothingElse) {
  TempDir dir;
  write_file(dir / "closed", "bytes");
  ASSERT_EQ(::chmod((dir / "closed").c_str(), 0), 0);
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "closed", dir / "link");

  ASSERT_TRUE(test::run_without_file_privileges([&] {
    auto held = hold_regular_file(dir / "closed");
    ASSERT_TRUE(held.has_value()) << held.error().error;
    EXPECT_TRUE(S_ISREG(held->info.st_mode));
    EXPECT_EQ(held->info.st_size, 5);
    char byte = 0;
    EXPECT_EQ(::read(held->fd.get(), &byte, 1), -1);
    EXPECT_NE(::fcntl(held->fd.get(), F_GETFD) & FD_CLOEXEC, 0);
    for (const char* name : {"folder", "fifo", "link"}) {
      SCOPED_TRACE(name);
      const auto refused = hold_regular_file(dir / name);
      ASSERT_FALSE(refused.has_value());
      EXPECT_TRUE(refused.error().not_regular);
    }
    EXPECT_EQ(hold_regular_file(dir / "missing").error().error, ENOENT);
    EXPECT_EQ(hold_regular_file(std::string("clo\0sed", 7)).error().error, EINVAL);
  }));
}

TEST(PlatformExclusiveCreation, NeverOpensAnExistingName) {
  TempDir dir;
  write_file(dir / "taken", "keep");
  EXPECT_EQ(create_file_exclusive(dir / "taken").error(), EEXIST);
  EXPECT_EQ(make_directory(dir / "taken").error(), EEXIST);
  EXPECT_EQ(read_file(dir / "taken"), "keep");

  EXPECT_TRUE(make_directories(dir / "a" / "b" / "c").has_value());
  EXPECT_TRUE(make_directories(dir / "a" / "b").has_value());
  EXPECT_FALSE(make_directories(dir / "taken" / "x").has_value());
}

TEST(PlatformMetadata, FollowsLinksWhereThePathChecksDo) {
  TempDir dir;
  write_file(dir / "file", "");
  fs::create_directory_symlink(dir.path(), dir / "loop");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  EXPECT_TRUE(platform::is_regular_file(dir / "file"));
  EXPECT_TRUE(platform::is_directory(dir / "loop"));
  EXPECT_FALSE(platform::exists(dir / "dangling"));
  EXPECT_TRUE(name_is_taken(dir / "dangling"));
  EXPECT_EQ(*platform::canonical(dir / "loop" / "file"), (dir / "file").string());
  EXPECT_EQ(platform::canonical(dir / "dangling").error(), ENOENT);
}

TEST(PlatformPaths, APathHoldingANulNamesNothing) {
  TempDir dir;
  write_file(dir / "victim", "keep");
  fs::create_directory(dir / "vdir");
  // Cut at the NUL, each of these would reach "victim" or "vdir".
  const std::string file = (dir / "victim").string() + std::string(1, '\0') + ".bak";
  const std::string folder = (dir / "vdir").string() + std::string(1, '\0') + "x";
  EXPECT_EQ(status(file).error(), EINVAL);
  EXPECT_EQ(link_status(file).error(), EINVAL);
  EXPECT_FALSE(exists(file));
  EXPECT_FALSE(name_is_taken(file));
  EXPECT_EQ(canonical(file).error(), EINVAL);
  EXPECT_EQ(move_no_replace(file, dir / "moved").error(), EINVAL);
  EXPECT_EQ(move_no_replace(dir / "victim", file).error(), EINVAL);
  EXPECT_EQ(make_directory(folder).error(), EINVAL);
  EXPECT_EQ(make_directories(folder + "/deeper").error(), EINVAL);
  EXPECT_EQ(create_file_exclusive(file).error(), EINVAL);
  EXPECT_EQ(open_regular_file(AT_FDCWD, file, true).error().error, EINVAL);
  EXPECT_EQ(Directory::open(folder).error(), EINVAL);
  EXPECT_EQ(StagingFile::create(folder, "a").error(), EINVAL);
  EXPECT_EQ(StagingFile::create(dir.path(), std::string("a\0b", 3)).error(), EINVAL);
  StagingSweeps sweeps;
  EXPECT_EQ(StagingFile::create(folder, "a", sweeps).error(), EINVAL);

  EXPECT_EQ(read_file(dir / "victim"), "keep");
  EXPECT_TRUE(fs::is_empty(dir / "vdir"));
  EXPECT_FALSE(fs::exists(dir / "moved"));
}

// Every staged write runs both ways: with unnamed files, and through named
// temporaries as on a file system without them.
class PlatformStaging : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { set_unnamed_staging_enabled(GetParam()); }
  void TearDown() override { set_unnamed_staging_enabled(true); }

  static StagingFile staged(const fs::path& folder, const std::string& target, const std::string& content) {
    auto file = StagingFile::create(folder, target);
    EXPECT_TRUE(file.has_value()) << (file ? 0 : file.error());
    EXPECT_TRUE(write_all(file->fd(), content.data(), content.size()).has_value());
    return std::move(*file);
  }

  TempDir dir_;
};

TEST_P(PlatformStaging, ReplacesOrTakesOnlyAFreeNameAndLeavesNothingElse) {
  write_file(dir_ / "notes.txt", "old");
  {
    StagingFile file = staged(dir_.path(), "notes.txt", "new");
    ASSERT_TRUE(file.place(dir_ / "notes.txt", true).has_value());
  }
  EXPECT_EQ(read_file(dir_ / "notes.txt"), "new");
  {
    StagingFile file = staged(dir_.path(), "notes.txt", "other");
    EXPECT_EQ(file.place(dir_ / "notes.txt", false).error(), EEXIST);
    ASSERT_TRUE(file.place(dir_ / "notes_2.txt", false).has_value());
  }
  {
    StagingFile dropped = staged(dir_.path(), "notes.txt", "never placed");
  }
  EXPECT_EQ(read_file(dir_ / "notes.txt"), "new");
  EXPECT_EQ(read_file(dir_ / "notes_2.txt"), "other");
  EXPECT_EQ(test::entries_of(dir_.path()), (std::vector<std::string>{"notes.txt", "notes_2.txt"}));
}

TEST_P(PlatformStaging, AMaximalTargetNameStillFitsItsTemporary) {
  // 255 bytes, cut inside no character: "é" is two bytes.
  std::string name = std::string(1, 'a');
  while (name.size() < 253) name += "\xC3\xA9";
  name += "ab";
  ASSERT_EQ(name.size(), 255u);
  {
    StagingFile file = staged(dir_.path(), name, "x");
    ASSERT_TRUE(file.place(dir_ / name, true).has_value());
  }
  EXPECT_EQ(test::entries_of(dir_.path()), std::vector<std::string>{name});
}

TEST_P(PlatformStaging, StaleTemporariesGoButLiveWritesAndOtherFilesStay) {
  // Orphans as a killed writer leaves them: the staging name, nobody's lock.
  write_file(dir_ / ".notes.txt.zuvitmpAbCd1234", "orphan");
  write_file(dir_ / ".notes.txt.zuvitmp00000000", "orphan");
  // Not ours, or not of this target.
  const std::vector<std::string> kept = {".notes.txt.zuvitmp1234",    ".notes.txt.zuvitmpAbCd12-4",
                                         ".other.txt.zuvitmpAbCd1234", "notes.txt.tmpAbCd12",
                                         "notes.txt",                  ".notes.txt.zuvitmpAbCd1234x"};
  for (const auto& name : kept) write_file(dir_ / name, "keep");
  fs::create_directory(dir_ / ".notes.txt.zuvitmpFolder12");

  const std::vector<std::string> before = test::entries_of(dir_.path());
  set_unnamed_staging_enabled(false);  // a live write in progress under its temporary name
  StagingFile live = staged(dir_.path(), "notes.txt", "in progress");
  set_unnamed_staging_enabled(GetParam());
  std::vector<std::string> live_names;
  for (const auto& name : test::entries_of(dir_.path())) {
    if (std::find(before.begin(), before.end(), name) == before.end()) live_names.push_back(name);
  }
  ASSERT_EQ(live_names.size(), 1u);

  remove_stale_temporaries(dir_.path(), "notes.txt");

  std::vector<std::string> expected = kept;
  expected.push_back(".notes.txt.zuvitmpFolder12");
  expected.push_back(live_names.front());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(test::entries_of(dir_.path()), expected);
  ASSERT_TRUE(live.place(dir_ / "notes.txt", true).has_value());
  EXPECT_EQ(read_file(dir_ / "notes.txt"), "in progress");
}

// A run of writes sweeps a folder with its first write there, and removes
// then the orphans of every target in it; its later writes there list
// nothing, and a later run sweeps again.
TEST_P(PlatformStaging, ARunSweepsEachFolderOnceOfTheOrphansOfEveryTarget) {
  const std::vector<std::string> orphans = {".notes.txt.zuvitmpAbCd1234", ".other.png.zuvitmp00000000",
                                            "..zuvitmpzzzzzzzz", ".a.zuvitmp.zuvitmpAbCd1234",
                                            "." + std::string(230, 'm') + ".zuvitmpAbCd1234"};
  std::vector<std::string> kept = {
      ".notes.txt.zuvitmp1234",      ".notes.txt.zuvitmpAbCd12-4", ".zuvitmpAbCd1234", "notes.txt.zuvitmpAbCd1234",
      ".notes.txt.zuvitmpAbCd1234x", ".notes.zuvitmpabcd1234.png", "notes.txt"};
  for (const auto& name : orphans) write_file(dir_ / name, "orphan");
  for (const auto& name : kept) write_file(dir_ / name, "keep");
  fs::create_directory(dir_ / ".folder.zuvitmpFolder12");
  fs::create_symlink(dir_ / "notes.txt", dir_ / ".link.zuvitmpLink1234");
  kept.push_back(".folder.zuvitmpFolder12");
  kept.push_back(".link.zuvitmpLink1234");

  const std::vector<std::string> before_live = test::entries_of(dir_.path());
  set_unnamed_staging_enabled(false);  // a live write in progress under its temporary name
  StagingFile live = staged(dir_.path(), "live.txt", "in progress");
  set_unnamed_staging_enabled(GetParam());
  for (const auto& name : test::entries_of(dir_.path())) {
    if (std::find(before_live.begin(), before_live.end(), name) == before_live.end()) kept.push_back(name);
  }
  ASSERT_EQ(kept.size(), 10u);

  const auto write_in_run = [&](StagingSweeps& sweeps, const std::string& target) {
    auto file = StagingFile::create(dir_.path(), target, sweeps);
    ASSERT_TRUE(file.has_value()) << file.error();
    ASSERT_TRUE(write_all(file->fd(), target.data(), target.size()).has_value());
    ASSERT_TRUE(file->place(dir_ / target, false).has_value());
  };
  const std::uint64_t before = temporary_sweeps_run();
  StagingSweeps run;
  write_in_run(run, "first.txt");
  EXPECT_EQ(temporary_sweeps_run() - before, 1u);
  kept.push_back("first.txt");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(test::entries_of(dir_.path()), kept);

  // Left after the sweep, as by a process killed meanwhile: it waits.
  write_file(dir_ / ".late.txt.zuvitmpAbCd1234", "orphan");
  write_in_run(run, "second.txt");
  write_in_run(run, "late.txt");
  EXPECT_EQ(temporary_sweeps_run() - before, 1u);
  EXPECT_TRUE(fs::exists(dir_ / ".late.txt.zuvitmpAbCd1234"));

  StagingSweeps next;
  next.sweep(dir_.path());
  next.sweep(dir_.path());
  EXPECT_EQ(temporary_sweeps_run() - before, 2u);
  EXPECT_FALSE(fs::exists(dir_ / ".late.txt.zuvitmpAbCd1234"));
  ASSERT_TRUE(live.place(dir_ / "live.txt", false).has_value());
  EXPECT_EQ(read_file(dir_ / "live.txt"), "in progress");
  EXPECT_EQ(read_file(dir_ / "late.txt"), "late.txt");
}

// A staged write replaces a link at its target unless told to follow it:
// followed, the link stays and the file it leads to (or is to lead to) gets
// the content; replaced, whatever the link led to is never touched.
TEST_P(PlatformStaging, ALinkAtTheTargetIsReplacedUnlessItIsToBeFollowed) {
  write_file(dir_ / "elsewhere" / "file", "theirs");
  fs::create_directories(dir_ / "elsewhere" / "folder");
  const std::vector<fs::path> targets = {dir_ / "elsewhere" / "file", dir_ / "elsewhere" / "nothing",
                                         dir_ / "elsewhere" / "folder"};
  for (const fs::path& to : targets) {
    SCOPED_TRACE(to.string());
    fs::remove(dir_ / "link");
    fs::create_symlink(to, dir_ / "link");
    const auto before = test::snapshot_below(dir_ / "elsewhere");
    ASSERT_TRUE(replace_file(dir_ / "link", "new").has_value());
    EXPECT_FALSE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(read_file(dir_ / "link"), "new");
    EXPECT_EQ(test::snapshot_below(dir_ / "elsewhere"), before);
  }

  fs::remove(dir_ / "link");
  fs::create_symlink(dir_ / "elsewhere" / "file", dir_ / "link");
  ASSERT_TRUE(replace_file(dir_ / "link", "followed", FinalLink::follow).has_value());
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_EQ(read_file(dir_ / "elsewhere" / "file"), "followed");
  fs::remove(dir_ / "link");
  fs::create_symlink(dir_ / "elsewhere" / "made", dir_ / "link");
  ASSERT_TRUE(replace_file(dir_ / "link", "made", FinalLink::follow).has_value());
  EXPECT_EQ(read_file(dir_ / "elsewhere" / "made"), "made");
  fs::remove(dir_ / "link");
  fs::create_symlink(dir_ / "elsewhere" / "folder", dir_ / "link");
  EXPECT_EQ(replace_file(dir_ / "link", "x", FinalLink::follow).error(), EISDIR);
}

// Written through, a link the user keeps stays and the file it finally names
// (through every link) gets the content, staged beside that file and given
// its name only when whole; a link that leads to no file is refused before
// anything is made, opened or changed.
TEST_P(PlatformStaging, AWriteThroughALinkReachesItsFileOrIsRefused) {
  write_file(dir_ / "elsewhere" / "file", "old");
  ::chmod((dir_ / "elsewhere" / "file").c_str(), 0640);
  fs::create_directories(dir_ / "elsewhere" / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "elsewhere" / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir_ / "elsewhere" / "file", dir_ / "link");
  fs::create_symlink("link", dir_ / "chain");
  ASSERT_TRUE(replace_file(dir_ / "chain", "new", FinalLink::write_through).has_value());
  EXPECT_EQ(fs::read_symlink(dir_ / "chain"), "link");
  EXPECT_EQ(fs::read_symlink(dir_ / "link"), dir_ / "elsewhere" / "file");
  EXPECT_EQ(read_file(dir_ / "elsewhere" / "file"), "new");
  EXPECT_EQ(fs::status(dir_ / "elsewhere" / "file").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  set_replace_failure_before_move(EIO);
  EXPECT_EQ(replace_file(dir_ / "link", "lost", FinalLink::write_through).error(), EIO);
  set_replace_failure_before_move(0);
  EXPECT_EQ(read_file(dir_ / "elsewhere" / "file"), "new");
  EXPECT_EQ(test::entries_of(dir_ / "elsewhere"), (std::vector<std::string>{"fifo", "file", "folder"}));

  // Not a link: written in place as by any staged write.
  ASSERT_TRUE(replace_file(dir_ / "plain", "plain", FinalLink::write_through).has_value());
  EXPECT_EQ(read_file(dir_ / "plain"), "plain");

  const std::vector<std::pair<fs::path, int>> refused = {
      {dir_ / "elsewhere" / "nothing", ENOENT}, {dir_ / "elsewhere" / "folder", EISDIR},
      {dir_ / "elsewhere" / "fifo", EINVAL},    {"/dev/null", EINVAL},
      {dir_ / "refused", ELOOP},
  };
  for (const auto& [to, error] : refused) {
    SCOPED_TRACE(to.string());
    fs::remove(dir_ / "refused");
    fs::create_symlink(to, dir_ / "refused");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(replace_file(dir_ / "refused", "x", FinalLink::write_through).error(), error);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(fs::read_symlink(dir_ / "refused"), to);
  }
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere" / "nothing"));
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere" / "folder"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_P(PlatformStaging, AStagedFileTakesANameUnlessAFileHoldsIt) {
  write_file(dir_ / "kept", "kept");
  write_file(dir_ / "elsewhere", "theirs");
  fs::create_symlink(dir_ / "elsewhere", dir_ / "link");
  fs::create_directory(dir_ / "folder");
  {
    StagingFile file = staged(dir_.path(), "free", "new");
    EXPECT_EQ(place_unless_file_there(file, dir_ / "free"), true);
  }
  {
    StagingFile file = staged(dir_.path(), "kept", "new");
    EXPECT_EQ(place_unless_file_there(file, dir_ / "kept"), false);
  }
  {
    StagingFile file = staged(dir_.path(), "link", "new");
    EXPECT_EQ(place_unless_file_there(file, dir_ / "link"), true);
  }
  {
    StagingFile file = staged(dir_.path(), "folder", "new");
    EXPECT_EQ(place_unless_file_there(file, dir_ / "folder").error(), EISDIR);
  }
  EXPECT_EQ(read_file(dir_ / "free"), "new");
  EXPECT_EQ(read_file(dir_ / "kept"), "kept");
  EXPECT_FALSE(fs::is_symlink(dir_ / "link"));
  EXPECT_EQ(read_file(dir_ / "link"), "new");
  EXPECT_EQ(read_file(dir_ / "elsewhere"), "theirs");
  EXPECT_EQ(test::entries_of(dir_.path()), (std::vector<std::string>{"elsewhere", "folder", "free", "kept", "link"}));
}

INSTANTIATE_TEST_SUITE_P(Modes, PlatformStaging, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Unnamed" : "Named");
                         });

// The bits a caller requires are added to those kept from the file
// replaced; a caller that requires none gets the old file's bits exactly.
TEST_P(PlatformStaging, RequiredPermissionBitsAreAddedToTheKeptOnes) {
  struct Case {
    mode_t old_mode;
    mode_t required;
    mode_t new_mode;
  };
  for (const Case row : {Case{0, 0600, 0600}, Case{0200, 0600, 0600}, Case{0440, 0600, 0640}, Case{0644, 0600, 0644},
                         Case{0200, 0, 0200}, Case{0, 0, 0}}) {
    SCOPED_TRACE(std::to_string(row.old_mode) + " with " + std::to_string(row.required));
    write_file(dir_ / "file", "old");
    ASSERT_EQ(::chmod((dir_ / "file").c_str(), row.old_mode), 0);

    ASSERT_TRUE(replace_file(dir_ / "file", "new", FinalLink::replace, row.required).has_value());

    EXPECT_EQ(link_status(dir_ / "file")->st_mode & 07777, row.new_mode);
    // Read back once its owner may read it: a file of mode 000 is closed to
    // its own owner.
    ASSERT_EQ(::chmod((dir_ / "file").c_str(), row.new_mode | S_IRUSR), 0);
    EXPECT_EQ(read_file(dir_ / "file"), "new");
    fs::remove(dir_ / "file");
  }
}

TEST_P(PlatformStaging, AStagedFileReopensAsAnOpenFileOfItsOwn) {
  // A helper thread syncs through the reopened descriptor: sharing the
  // owner's open file (a duplicate) would also share the offset, and take
  // from the owner's own sync a write error it must still see.
  StagingFile file = staged(dir_.path(), "clip.mp4", "hello world");
  auto again = reopen_descriptor(file.fd());
  ASSERT_TRUE(again) << again.error();
  struct stat owner_info {};
  struct stat again_info {};
  ASSERT_EQ(::fstat(file.fd(), &owner_info), 0);
  ASSERT_EQ(::fstat(again->get(), &again_info), 0);
  EXPECT_TRUE(owner_info.st_dev == again_info.st_dev && owner_info.st_ino == again_info.st_ino);
  EXPECT_EQ(::lseek(file.fd(), 0, SEEK_CUR), 11);
  EXPECT_EQ(::lseek(again->get(), 0, SEEK_CUR), 0);
  EXPECT_EQ(::fcntl(again->get(), F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_NE(::fcntl(again->get(), F_GETFD) & FD_CLOEXEC, 0);
  std::string read_back(11, '\0');
  EXPECT_EQ(::read(again->get(), read_back.data(), read_back.size()), 11);
  EXPECT_EQ(read_back, "hello world");
  EXPECT_FALSE(reopen_descriptor(-1));
}

}  // namespace
}  // namespace zuvi::platform
