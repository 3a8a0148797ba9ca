// Free space and the disk that holds a folder, measured on the real file
// system with the free-space figure injected where the threshold matters.
#include "storage/disk_space.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json_writer.hpp"
#include "host/test_home.hpp"
#include "platform/volumes.hpp"
#include "support/mount_points.hpp"
#include "support/temp_dir.hpp"
#include "support/source_tree.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;

// Works on a stored mount table, so the result does not depend on the disks of the machine that
// runs the test.
TEST(MountTable, DecodesEscapedPathsAndPicksTheLongestWholeComponentPrefix) {
  const std::vector<std::string> points =
      platform::parse_mount_points(read_file(source_dir() / "tests" / "native" / "storage" / "fixtures" / "mountinfo"));
  // The kernel writes blanks, tabs and backslashes in mountinfo as octal escapes, a blank as \040.
  // The parsed points must hold the real characters, or no path on such a disk would match.
  EXPECT_THAT(points, ::testing::ElementsAre("/", "/dev", "/mnt/My Disk", "/mnt/My", "/mnt/My Disk/tab\tand\\slash"));

  // /mnt/MyDisk starts with the text /mnt/My but is not inside that folder, so it belongs to "/".
  // A plain text prefix test would put it on the wrong disk.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/mnt/My Disk/photos/2024", "/mnt/My Disk"},
      {"/mnt/My Disk", "/mnt/My Disk"},
      {"/mnt/My/x", "/mnt/My"},
      {"/mnt/MyDisk", "/"},
      {"/mnt/My Disk/tab\tand\\slash/a", "/mnt/My Disk/tab\tand\\slash"},
      {"/home/ana", "/"},
  };
  for (const auto& [path, mount] : cases) EXPECT_EQ(platform::longest_mount_point(points, path), mount) << path;
  // Without "/" in the table a path can match nothing, and the answer is then empty instead of a
  // guess.
  EXPECT_EQ(platform::longest_mount_point({"/mnt"}, "/home"), std::nullopt);
}

TEST(DiskSpace, IsLowOnlyWhenTheKnownFreeSpaceIsBelowOneGibibyte) {
  TempDir folder;
  ScopedEnv env;
  // 1073741824 is exactly one gibibyte and still enough; one byte less is low. The last figure is
  // the largest unsigned 64-bit value, which would turn negative, and so low, in a signed type.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1073741824", false}, {"1073741823", true}, {"0", true}, {"18446744073709551615", false}};
  for (const auto& [bytes, low] : cases) {
    env.set("ZUVI_TEST_FREE_BYTES", bytes);
    // The measurement is taken first and handed to the record, so the record's figure and its low
    // flag come from the same reading.
    const storage::DiskSpace space = storage::disk_space_record(folder.path(), storage::free_disk_bytes(folder.path()));
    EXPECT_EQ(space.free_bytes, std::stoull(bytes));
    EXPECT_EQ(space.low, low) << bytes;
    // ensure_disk_space measures for itself and must agree with the record: it refuses exactly
    // when the record says low.
    EXPECT_EQ(storage::ensure_disk_space(folder.path()).has_value(), !low);
  }
  // What cannot be measured is never low.
  env.set("ZUVI_TEST_FREE_BYTES", "unknown");
  // Text that is not a number stands for a failed measurement. The record then has no figure, and
  // ensure_disk_space lets the work go ahead.
  const storage::DiskSpace unknown = storage::disk_space_record(folder.path(), storage::free_disk_bytes(folder.path()));
  EXPECT_EQ(unknown.free_bytes, std::nullopt);
  EXPECT_FALSE(unknown.low);
  EXPECT_TRUE(storage::ensure_disk_space(folder.path()));
}

TEST(DiskSpace, MeasuresTheSystemsOwnFigureWithoutTheInjection) {
  TempDir folder;
  ScopedEnv env;
  // A value inherited from the environment would replace the system's own figure, so it is removed
  // first.
  env.unset("ZUVI_TEST_FREE_BYTES");
  const storage::FreeSpace space = storage::free_disk_bytes(folder.path());
  ASSERT_TRUE(space.bytes);
  // The comparison is with available, the space an ordinary process may use, and not with free,
  // which can include blocks reserved for the system.
  const auto info = fs::space(folder.path());
  // Other writers on the machine move the figure a little between the calls.
  EXPECT_NEAR(static_cast<double>(*space.bytes), static_cast<double>(info.available), 64.0 * 1024 * 1024);
}

TEST(DiskSpace, AMissingFolderIsMeasuredAndNamedByItsNearestExistingAncestor) {
  TempDir folder;
  ScopedEnv env;
  env.set("ZUVI_TEST_FREE_BYTES", "5000");
  // Three levels are missing, so the search has to climb more than one step before it reaches the
  // temporary folder.
  const fs::path missing = folder.path() / "not" / "yet" / "made";
  const storage::FreeSpace space = storage::free_disk_bytes(missing);
  EXPECT_EQ(space.measured, folder.path());
  EXPECT_EQ(space.bytes, 5000u);
  const storage::DiskSpace record = storage::disk_space_record(missing, space);
  EXPECT_EQ(record.disk, system_mount_point(folder.path()));
  // Measuring must not create the folder it was asked about.
  EXPECT_FALSE(fs::exists(folder.path() / "not"));

  const auto refused = storage::ensure_disk_space(missing);
  ASSERT_FALSE(refused);
  // The refusal names the mount point of the existing ancestor, not the missing path that was
  // passed in.
  EXPECT_EQ(refused.error(), "DISK_SPACE_LOW: " + system_mount_point(folder.path()));
}

TEST(DiskSpace, APathWithoutAnExistingAncestorKeepsItsFirstComponent) {
  TempDir folder;
  ScopedEnv env;
  env.set("ZUVI_TEST_FREE_BYTES", "0");
  // Relative paths are looked up from the current folder. Moving into the empty temporary folder
  // makes sure that no "cache" exists there yet.
  const ScopedCurrentPath in_folder(folder.path());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cache/media", "cache"}, {"cache", "cache"}, {"", ""}};
  for (const auto& [text, disk] : cases) {
    // The injected figure is 0, yet the record has no bytes and is not low: the injection counts
    // only once an existing folder has been found.
    const storage::FreeSpace space = storage::free_disk_bytes(text);
    EXPECT_EQ(space.measured, std::nullopt) << text;
    const storage::DiskSpace record = storage::disk_space_record(text, space);
    EXPECT_EQ(record.disk, disk) << text;
    EXPECT_EQ(record.free_bytes, std::nullopt);
    EXPECT_FALSE(record.low);
  }
  // A relative folder that does exist here is measured from the current folder.
  fs::create_directories(folder.path() / "cache");
  // Cutting the text at its first slash gives the folder expected to be measured: "cache" for
  // cache/media and "." for ./x/y.
  for (const std::string text : {"cache/media", "./x/y"}) {
    const storage::FreeSpace here = storage::free_disk_bytes(text);
    EXPECT_EQ(here.measured, fs::path(text.substr(0, text.find('/'))));
    EXPECT_EQ(here.bytes, 0u);
    // Now that the folder exists, the disk is a real mount point and no longer the bare first
    // component.
    EXPECT_EQ(storage::disk_space_record(text, here).disk, system_mount_point(folder.path()));
  }
}

TEST(DiskSpace, RecordsAreWrittenInTheirKeyOrder) {
  core::JsonWriter out;
  // An unknown figure is written as null and its key stays, so a reader finds the same members in
  // both records.
  storage::write_json(out, storage::StorageSpace{{"/", 1073741823u, true}, {"/mnt/a b", std::nullopt, false}});
  EXPECT_EQ(out.text(), R"({"workflow":{"disk":"/","freeBytes":1073741823,"low":true},)"
                        R"("cache":{"disk":"/mnt/a b","freeBytes":null,"low":false}})");
}

// The default workflow folder is a relative name that exists nowhere, so a
// fallback to it shows in the record: that name as the disk and no figure.
class StorageSpaceOf : public ::testing::Test {
 protected:
  // Relative, so it is looked up from the folder the test runs in. The tests hold only while
  // nothing of this name exists there.
  static constexpr const char* kDefault = "zuvi-default-folder-that-is-nowhere";

  // 2000000000 lies above the gibibyte limit, so a folder that is really measured is never low.
  // The settings file points the default folder below kDefault, and the record shows just that
  // first component.
  StorageSpaceOf() {
    home_.env.set("ZUVI_TEST_FREE_BYTES", "2000000000");
    fs::create_directories(flows_ / "Trip" / "inputs");
    fs::create_directories(flows_ / "Trip" / "outputs");
    write_file(flows_ / "Trip" / "Trip.zvw", "{}");
    write_file(home_.config / "studio.zuvi.desktop" / "settings.json",
               std::string("{\"storage\": {\"defaultWorkflowDir\": \"") + kDefault + "/Workflows\"}}");
  }

  TestHome home_;
  // Must stay below home_: members are initialised in the order of their declaration, and this one
  // reads home_.root.
  fs::path flows_ = home_.root / "flows";
};

TEST_F(StorageSpaceOf, AResolvedDocumentIsMeasuredOnItsOwnFolder) {
  // Three ways to name the same document: its full path, the path without its extension and with
  // blanks around it, and the project form with folder and file parted by bars.
  const std::vector<std::string> documents = {(flows_ / "Trip" / "Trip.zvw").string(),
                                              "  " + (flows_ / "Trip" / "Trip").string() + " ",
                                              "project|" + (flows_ / "Trip").string() + "|Trip.zvw"};
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    const auto space = storage::storage_space(document);
    ASSERT_TRUE(space) << space.error();
    EXPECT_EQ(space->workflow.disk, system_mount_point(flows_));
    EXPECT_EQ(space->workflow.free_bytes, 2000000000u);
    EXPECT_FALSE(space->workflow.low);
    // The settings file sets no cache folder, so the cache is still measured at its default place.
    EXPECT_EQ(space->cache.disk, system_mount_point(home_.cache));
  }
}

TEST_F(StorageSpaceOf, AnythingElseFallsBackToTheDefaultFolderSilently) {
  // Gives a path that looks as if it were inside the flows folder but leads to /etc.
  fs::create_symlink("/etc", flows_ / "out");
  // The list mixes missing files, a wrong extension, ways out of the folder by dots or by the
  // link, a device, a name longer than Linux allows and a bare relative name. Each must give the
  // same fallback as no path at all.
  const std::vector<std::optional<std::string>> paths = {
      std::nullopt,
      "",
      "  \t ",
      (flows_ / "Missing" / "Missing.zvw").string(),
      (flows_ / "Trip" / "Trip.txt").string(),
      (flows_ / "Trip" / ".." / ".." / ".." / "etc" / "passwd").string(),
      (flows_ / "out" / "passwd").string(),
      "project|" + (flows_ / "Trip").string() + "|../../Trip/Trip.zvw",
      "/dev/null",
      "/" + std::string(5000, 'n') + ".zvw",
      "Trip.zvw",
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path ? *path : "<null>");
    const auto space = storage::storage_space(path);
    // An unusable path is not an error for the caller; only the measured folder changes.
    ASSERT_TRUE(space) << space.error();
    EXPECT_EQ(space->workflow.disk, kDefault);
    EXPECT_EQ(space->workflow.free_bytes, std::nullopt);
    EXPECT_FALSE(space->workflow.low);
  }
}

TEST_F(StorageSpaceOf, SpecialFilesAndCutPathsAreOnlyMeasuredNeverOpened) {
  fs::create_directories(flows_ / "Fifo");
  // Opening a FIFO for reading waits until a writer comes. None ever does here, so code that
  // opened the file would hang the test.
  ASSERT_EQ(::mkfifo((flows_ / "Fifo" / "Fifo.zvw").c_str(), 0600), 0);
  // The length 5 keeps the zero byte in the string. A C function would stop there and see the
  // existing Trip.zvw instead of the full name.
  const std::vector<std::string> paths = {(flows_ / "Fifo" / "Fifo.zvw").string(),
                                          (flows_ / "Trip" / "Trip.zvw").string() + std::string("\0.zvw", 5)};
  for (const std::string& path : paths) {
    const auto space = storage::storage_space(path);
    ASSERT_TRUE(space) << space.error();
    // Either outcome is accepted, the document's folder or the fallback, but the record must be
    // consistent: a figure exactly when the disk is not the fallback name.
    EXPECT_EQ(space->workflow.free_bytes.has_value(), space->workflow.disk != kDefault);
  }
  EXPECT_TRUE(fs::is_fifo(flows_ / "Fifo" / "Fifo.zvw"));
  EXPECT_EQ(read_file(flows_ / "Trip" / "Trip.zvw"), "{}");
}

TEST_F(StorageSpaceOf, AnUnreadableSettingsFileCountsAsTheDefaults) {
  // One free byte makes every measured folder low, so both flags show that real folders were
  // measured.
  home_.env.set("ZUVI_TEST_FREE_BYTES", "1");
  write_file(home_.config / "studio.zuvi.desktop" / "settings.json", "not json");
  const auto space = storage::storage_space(std::nullopt);
  ASSERT_TRUE(space) << space.error();
  // With the fixture's settings replaced by bad text, kDefault is forgotten and the built-in
  // default folder under home is used.
  EXPECT_EQ(space->workflow.disk, system_mount_point(home_.home));
  EXPECT_TRUE(space->workflow.low);
  EXPECT_TRUE(space->cache.low);
}

}  // namespace
}  // namespace zuvi::test
