#include "platform/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>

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

TEST(PlatformOpenRegularFile, RefusesFifosAndFoldersWithoutBlocking) {
  TempDir dir;
  write_file(dir / "file", "content");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_symlink(dir / "file", dir / "link");

  const auto started = std::chrono::steady_clock::now();
  auto fifo = open_regular_file(AT_FDCWD, dir / "fifo", true);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  ASSERT_FALSE(fifo.has_value());
  EXPECT_TRUE(fifo.error().not_regular);

  auto folder = open_regular_file(AT_FDCWD, dir.path(), true);
  ASSERT_FALSE(folder.has_value());
  EXPECT_TRUE(folder.error().not_regular);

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

TEST(PlatformExclusiveCreation, NeverOpensAnExistingName) {
  TempDir dir;
  write_file(dir / "taken", "keep");
  EXPECT_EQ(create_file_exclusive(dir / "taken").error(), EEXIST);
  EXPECT_EQ(make_directory(dir / "taken").error(), EEXIST);
  EXPECT_EQ(read_file(dir / "taken"), "keep");

  auto temporary = create_temporary_file(dir.path());
  ASSERT_TRUE(temporary.has_value());
  const std::string name = temporary->path.filename().string();
  EXPECT_TRUE(name.starts_with(".tmp") && name.size() == 10) << name;
  EXPECT_EQ(temporary->path.parent_path(), dir.path());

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

}  // namespace
}  // namespace zuvi::platform
