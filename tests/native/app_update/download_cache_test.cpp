/*
 * Runs the update download cache against real files in temporary folders: its lock, the plan for
 * resuming a download, the saved record and the clean-up. The folder gives the paths of the part
 * file and the record; loading compares the two with the wanted identity and answers with a plan,
 * which says to start fresh or to resume with a known or unknown total. Damaged or unfitting
 * contents lead to a fresh plan, while failures of the file system come back as error texts,
 * several of which are compared word for word.
 */
#include "app_update/download_cache.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

// POSIX leaves this declaration to the program. It stands outside the namespaces so that it names
// the C library's variable.
extern char** environ;

namespace zuvi::app_update {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;
using Kind = ResumePlan::Kind;

// Growing an empty file by resizing writes no data, so on file systems with sparse files the cases
// of half a gigabyte cost almost no disk space. The file must exist before it can be resized.
void make_sparse(const std::filesystem::path& path, std::uint64_t size) {
  write_file(path, "");
  std::filesystem::resize_file(path, size);
}

TEST(DownloadCache, PathsAreFormedFromTheFolder) {
  const auto paths = download_cache_paths("/data/studio-updates");
  EXPECT_EQ(paths.folder, "/data/studio-updates");
  EXPECT_EQ(paths.part_path, "/data/studio-updates/download.part");
  EXPECT_EQ(paths.state_path, "/data/studio-updates/download.json");
}

TEST(DownloadCache, LockCreatesTheFolderAndKeepsASecondHolderOut) {
  TempDir temp;
  const auto folder = temp / "a" / "b" / "cache";
  const auto lock_file = folder / "download.lock";
  {
    // The block sets how long the lock is held: it is released when this value is destroyed at the
    // closing brace, and the probe after the block relies on that.
    auto first = acquire_download_lock(folder);
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(std::filesystem::is_regular_file(lock_file));
    EXPECT_EQ(load_download_state(download_cache_paths(folder), "id")->kind, Kind::fresh);

    // The second request comes from the same process, so a lock that belonged to the process as a
    // whole would let it through.
    const auto second = acquire_download_lock(folder);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), "Another Studio update is using the download cache.");

    // Another process is kept out as well.
    const std::string probe = "flock -n '" + lock_file.string() + "' true";
    // system() returns a wait status, not an exit code, so a normal exit has to be confirmed
    // before the code is taken out of it.
    const int status = std::system(probe.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
  }
  // The same command must now succeed, which also shows that the earlier refusal came from the
  // lock and not from a flock tool that could not run.
  const std::string probe = "flock -n '" + lock_file.string() + "' true";
  EXPECT_EQ(std::system(probe.c_str()), 0);
  // Releasing leaves the file in place. If its name were removed, one process could hold the old
  // file while another locked a new one under the same name.
  EXPECT_TRUE(std::filesystem::exists(lock_file));
}

TEST(DownloadCache, AChildStartedDuringTheLockDoesNotKeepIt) {
  TempDir temp;
  pid_t child = -1;
  {
    auto lock = acquire_download_lock(temp.path());
    ASSERT_TRUE(lock.has_value()) << lock.error();
    char sleep_name[] = "sleep";
    char seconds[] = "30";
    char* argv[] = {sleep_name, seconds, nullptr};
    // The child is started without file actions, so it inherits each descriptor that is not marked
    // close-on-exec. An inherited lock descriptor would keep the lock alive after the block ends.
    ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
  }
  const auto again = acquire_download_lock(temp.path());
  EXPECT_TRUE(again.has_value()) << again.error();
  // With WNOHANG, 0 means that the child is still running. Had it already ended, the successful
  // lock above would prove nothing.
  EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "the child must still run during the check";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(std::filesystem::exists(temp / "download.lock"));
}

// The lock file planted as a link, or left as a FIFO, must not answer a cache
// error on every later attempt until someone removes it by hand. It is
// replaced by a lock file of the folder's own, what a link led to is never
// locked, made or changed, and a second holder is still kept out. A folder
// there is named in the error. The record planted as a link is replaced
// when saved.
TEST(DownloadCache, PlantedLinksAreReplacedNeitherLockedNorWrittenThrough) {
  TempDir temp;
  const auto folder = temp / "cache";
  const auto outside = temp / "outside";
  const auto lock_file = folder / "download.lock";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(outside / "folder");
  write_file(outside / "file", "mine");
  // The four targets are an existing file, a name with nothing behind it, a folder, and the lock
  // file itself, which makes a link that leads in a circle.
  const std::vector<std::filesystem::path> planted = {outside / "file", outside / "nothing", outside / "folder",
                                                      lock_file};
  // The snapshot is compared after each round, so a file created at "nothing" would show up just
  // as a changed "file" would.
  const auto before = test::snapshot_below(outside);
  for (const auto& to : planted) {
    SCOPED_TRACE(to.string());
    // This removes the name itself and does not follow a link. In the first round there is nothing
    // to remove, which is no error.
    std::filesystem::remove(lock_file);
    std::filesystem::create_symlink(to, lock_file);
    {
      const auto locked = acquire_download_lock(folder);
      ASSERT_TRUE(locked.has_value()) << locked.error();
      // symlink_status does not follow links, so a regular file here means that the link itself is
      // gone. Asking by path alone would also accept a link to a file.
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(lock_file)));
      EXPECT_EQ(acquire_download_lock(folder).error(), kLockBusyText);
    }

    const auto paths = download_cache_paths(folder);
    std::filesystem::remove(paths.state_path);
    // In the last round the target is the lock file, by now a regular file, so the record links to
    // a real file in the cache and not to itself.
    std::filesystem::create_symlink(to, paths.state_path);
    ASSERT_TRUE(save_download_state(paths.state_path, {"id", 3, std::nullopt}).has_value());
    EXPECT_FALSE(std::filesystem::is_symlink(paths.state_path));
    EXPECT_EQ(read_file(paths.state_path), R"({"identity":"id","total":3,"validator":null})");
    EXPECT_EQ(test::snapshot_below(outside), before);
  }

  std::filesystem::remove(lock_file);
  ASSERT_EQ(::mkfifo(lock_file.c_str(), 0600), 0);
  // The lock is a temporary that is released at the end of this statement, so the file is free
  // again when it is removed below.
  EXPECT_TRUE(acquire_download_lock(folder).has_value());
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(lock_file)));

  std::filesystem::remove(lock_file);
  // A file below the lock's name makes that name a folder with contents, which must be neither
  // replaced nor emptied.
  write_file(lock_file / "inside", "kept");
  EXPECT_EQ(acquire_download_lock(folder).error(),
            "Update cache error: '" + lock_file.string() + "': Is a directory (os error 21)");
  EXPECT_EQ(read_file(lock_file / "inside"), "kept");
}

TEST(DownloadCache, LockFolderThatCannotBeCreatedIsACacheError) {
  TempDir temp;
  // A regular file stands where a parent folder is needed, so the folder cannot be created and the
  // system answers "Not a directory".
  write_file(temp / "file", "x");
  const auto lock = acquire_download_lock(temp / "file" / "cache");
  ASSERT_FALSE(lock.has_value());
  EXPECT_EQ(lock.error(), "Update cache error: Not a directory (os error 20)");
}

// A fresh plan reports a part size of 0 even when a part file exists: the case "part without
// record" has 10 bytes on disk and still expects 0 here.
ResumePlan fresh() { return ResumePlan{Kind::fresh, 0, std::nullopt, std::nullopt}; }
ResumePlan known(std::uint64_t part, std::uint64_t total, std::optional<std::string> validator) {
  return ResumePlan{Kind::resume_known_total, part, total, std::move(validator)};
}
ResumePlan unknown(std::uint64_t part, std::optional<std::string> validator) {
  return ResumePlan{Kind::resume_unknown_total, part, std::nullopt, std::move(validator)};
}

// An absent file and an empty one are different cases: {} creates no part file, while 0 creates
// one without bytes.
struct PlanCase {
  const char* name;
  std::optional<std::uint64_t> part_size;  // none: no part file
  std::optional<std::string> record;       // none: no record
  ResumePlan expect;
};

TEST(DownloadCache, PlanFollowsTheFolderContents) {
  const std::string id = "abc";
  // The size limit is 512 * 1024 * 1024 = 536870912 bytes: a part or total of exactly that is
  // accepted, one byte more starts fresh. Unknown keys are ignored, but a repeated known key
  // spoils the record. The array form needs exactly three values, in the order identity, total,
  // validator. The total beyond 64 bits is 2^64, one more than the largest value that fits.
  const PlanCase cases[] = {
      {"nothing", {}, {}, fresh()},
      {"part without record", 10, {}, fresh()},
      {"record without part", {}, R"({"identity":"abc","total":10,"validator":null})", fresh()},
      {"empty part", 0, R"({"identity":"abc","total":10,"validator":null})", fresh()},
      {"part above the limit", 536'870'913, R"({"identity":"abc","total":null,"validator":null})", fresh()},
      {"complete at the limit", 536'870'912, R"({"identity":"abc","total":536870912,"validator":"\"e\""})",
       known(536'870'912, 536'870'912, "\"e\"")},
      {"total below the part", 10, R"({"identity":"abc","total":9,"validator":null})", fresh()},
      {"total above the limit", 10, R"({"identity":"abc","total":536870913,"validator":null})", fresh()},
      {"unknown total", 10, R"({"identity":"abc","total":null,"validator":"Tue"})", unknown(10, "Tue")},
      {"identity in upper case", 10, R"({"identity":"ABC","total":20,"validator":null})", fresh()},
      {"empty object", 10, "{}", fresh()},
      {"not JSON", 10, "identity=abc", fresh()},
      {"extra key", 10, R"({"identity":"abc","x":{"y":[1]},"total":20,"validator":null})", known(10, 20, {})},
      {"keys reordered, validator left out", 10, R"({"total":20,"identity":"abc"})", known(10, 20, {})},
      {"array form", 10, R"(["abc",20,"\"v\""])", known(10, 20, "\"v\"")},
      {"array of two", 10, R"(["abc",20])", fresh()},
      {"array of four", 10, R"(["abc",20,null,1])", fresh()},
      {"identity twice", 10, R"({"identity":"abc","identity":"abc","total":20})", fresh()},
      {"total twice", 10, R"({"identity":"abc","total":20,"total":null})", fresh()},
      {"negative total", 10, R"({"identity":"abc","total":-1})", fresh()},
      {"total as text", 10, R"({"identity":"abc","total":"5"})", fresh()},
      {"total as fraction", 10, R"({"identity":"abc","total":20.0})", fresh()},
      {"total beyond 64 bits", 10, R"({"identity":"abc","total":18446744073709551616})", fresh()},
      {"identity as number", 10, R"({"identity":5,"total":20})", fresh()},
      {"validator as number", 10, R"({"identity":"abc","total":20,"validator":1})", fresh()},
      {"trailing text", 10, R"({"identity":"abc","total":20} x)", fresh()},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    const auto paths = download_cache_paths(temp.path());
    // This asks whether a size is given, not whether it is above zero, so the "empty part" case
    // does get its file.
    if (c.part_size) make_sparse(paths.part_path, *c.part_size);
    if (c.record) write_file(paths.state_path, *c.record);
    const auto plan = load_download_state(paths, id);
    // A malformed record is no error: each case must give a plan, even if only a fresh one.
    ASSERT_TRUE(plan.has_value()) << plan.error();
    EXPECT_EQ(plan->kind, c.expect.kind);
    EXPECT_EQ(plan->part_size, c.expect.part_size);
    EXPECT_EQ(plan->total, c.expect.total);
    EXPECT_EQ(plan->validator, c.expect.validator);
    // Reading never deletes.
    EXPECT_EQ(std::filesystem::exists(paths.part_path), c.part_size.has_value());
    EXPECT_EQ(std::filesystem::exists(paths.state_path), c.record.has_value());
  }
}

TEST(DownloadCache, CompletePlanIsRecognised) {
  TempDir temp;
  const auto paths = download_cache_paths(temp.path());
  write_file(paths.part_path, "12345");
  write_file(paths.state_path, R"({"identity":"abc","total":5,"validator":null})");
  // Five bytes on disk against a recorded total of 5 are complete; with the total changed to 6
  // below, the same part is not.
  EXPECT_TRUE(load_download_state(paths, "abc")->complete());
  write_file(paths.state_path, R"({"identity":"abc","total":6,"validator":null})");
  EXPECT_FALSE(load_download_state(paths, "abc")->complete());
}

TEST(DownloadCache, UnreadableRecordIsACacheError) {
  TempDir temp;
  const auto paths = download_cache_paths(temp.path());
  write_file(paths.part_path, "12345");
  // A folder in the record's place exists but cannot be read. That must be reported, unlike
  // unreadable JSON, which only means starting fresh.
  std::filesystem::create_directory(paths.state_path);
  const auto plan = load_download_state(paths, "abc");
  ASSERT_FALSE(plan.has_value());
  EXPECT_EQ(plan.error(), "Update cache error: Is a directory (os error 21)");
}

TEST(DownloadCache, SavedRecordHasTheCompactFormAndReadsBack) {
  TempDir temp;
  const auto paths = download_cache_paths(temp.path());
  // Missing values are written as null and their keys are kept.
  ASSERT_TRUE(save_download_state(paths.state_path, {"abc", {}, {}}).has_value());
  EXPECT_EQ(read_file(paths.state_path), R"({"identity":"abc","total":null,"validator":null})");

  // The quotes and the tab must be escaped in the JSON: the file holds a backslash and a "t" where
  // the value has one tab character. Parsing must give back the original characters.
  const DownloadState full{"d\"e", 536'870'912, "\"tag\"\t"};
  ASSERT_TRUE(save_download_state(paths.state_path, full).has_value());
  EXPECT_EQ(read_file(paths.state_path), R"({"identity":"d\"e","total":536870912,"validator":"\"tag\"\t"})");
  const auto back = parse_download_state(read_file(paths.state_path));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->identity, full.identity);
  EXPECT_EQ(back->total, full.total);
  EXPECT_EQ(back->validator, full.validator);
}

TEST(DownloadCache, FailedSaveKeepsTheOldRecord) {
  TempDir temp;
  const auto state_path = temp / "download.json";
  write_file(state_path, "old");
  // Saving does not create the folder it writes to, so a missing one makes it fail.
  const auto saved = save_download_state(temp / "missing" / "download.json", {"abc", 1, {}});
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().starts_with("Update cache error: ")) << saved.error();
  EXPECT_EQ(read_file(state_path), "old");
}

TEST(DownloadCache, RemovalSkipsAbsentFilesAndStopsAtTheFirstFailure) {
  TempDir temp;
  const auto paths = download_cache_paths(temp.path());
  EXPECT_TRUE(remove_cache_files(paths).has_value());

  write_file(paths.part_path, "bytes");
  write_file(paths.state_path, "{}");
  // The lock file is not among the files to remove, so clearing the cache does not take it from
  // under its holder.
  write_file(temp / "download.lock", "");
  ASSERT_TRUE(remove_cache_files(paths).has_value());
  EXPECT_FALSE(std::filesystem::exists(paths.part_path));
  EXPECT_FALSE(std::filesystem::exists(paths.state_path));
  EXPECT_TRUE(std::filesystem::exists(temp / "download.lock"));

  // A folder with contents cannot be removed as a file can, so removing the part fails. The record
  // surviving below shows that the part is tried first and that the failure ends the removal.
  std::filesystem::create_directories(paths.part_path / "inner");
  write_file(paths.state_path, "{}");
  const auto removed = remove_cache_files(paths);
  ASSERT_FALSE(removed.has_value());
  EXPECT_TRUE(removed.error().starts_with("Update cache error: ")) << removed.error();
  EXPECT_TRUE(std::filesystem::exists(paths.state_path));
}

}  // namespace
}  // namespace zuvi::app_update
