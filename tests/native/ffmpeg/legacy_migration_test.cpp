// The one-time move of an older installation's FFmpeg copy, in a temporary
// folder standing for the executable's folder, with a test digest. Nothing
// beside the executable is ever removed unless it is the accepted build.
#include "ffmpeg/legacy_migration.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "core/sha256.hpp"
#include "file_helpers/file_digest.hpp"
#include "ffmpeg/ffmpeg_home.hpp"
#include "ffmpeg/ffmpeg_location.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Moves an older FFmpeg copy into the managed folder and checks what is left on both sides. The
// fixture writes a legacy ffmpeg and ffprobe and registers the digest of that ffmpeg as the
// accepted one; a test then changes one condition and calls managed_ffmpeg_path, which does the
// move at most once until FfmpegHome makes it due again. The accepted digest and the simulated
// rename error outlive a fixture, so its destructor resets them.
class LegacyMigration : public ::testing::Test {
 protected:
  LegacyMigration() {
    fs::create_directories(legacy_folder_);
    FfmpegHome::script_at(legacy_folder_ / "ffmpeg", "echo 'ffmpeg version legacy'\n");
    write_file(legacy_folder_ / "ffprobe", "probe");
    // The digest is taken from the file as written, because script_at adds the "#!/bin/sh" line to
    // the body.
    ffmpeg::set_accepted_legacy_digest(core::sha256_hex(read_file(legacy_folder_ / "ffmpeg")));
  }
  ~LegacyMigration() override {
    ffmpeg::set_accepted_legacy_digest(std::nullopt);
    ffmpeg::set_legacy_rename_failure(0);
  }

  static mode_t mode_of(const fs::path& path) {
    // Zeroed so that a failed stat gives mode 0, which fails the comparison with 0755 instead of
    // reading leftover memory.
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
  }

  // Must stay declared before legacy_folder_, whose initializer reads it: members are initialized
  // in the order of declaration.
  FfmpegHome home_;
  fs::path legacy_folder_ = home_.resources / "binaries";
};

// binaries/ffmpeg and binaries/ffprobe beside the executable, where this
// platform never had an installation of ours, are a packager's or the user's
// own tools: no start deletes them.
TEST_F(LegacyMigration, WithoutAnAcceptedBuildTouchesNothingBesideTheExecutable) {
  ffmpeg::set_accepted_legacy_digest(std::nullopt);
  write_file(legacy_folder_ / "notes.txt", "mine");
  const auto before = snapshot_below(home_.resources);
  // The call gives the path even when no copy exists there, so success says nothing about a move.
  ASSERT_TRUE(ffmpeg::managed_ffmpeg_path());
  EXPECT_EQ(snapshot_below(home_.resources), before);
  EXPECT_FALSE(fs::exists(home_.managed));
  EXPECT_EQ(ffmpeg::build_ffmpeg_status().source, "none");
}

TEST_F(LegacyMigration, MovesTheAcceptedCopyKeepingItExecutableAndNothingElse) {
  // Read before the call, because the move takes the file away.
  const std::string bytes = read_file(legacy_folder_ / "ffmpeg");
  EXPECT_EQ(ffmpeg::managed_ffmpeg_path(), home_.managed);
  EXPECT_EQ(read_file(home_.managed), bytes);
  EXPECT_EQ(mode_of(home_.managed), 0755u);
  EXPECT_THAT(entries_of(legacy_folder_), ElementsAre("ffprobe"));

  const ffmpeg::FfmpegStatus status = ffmpeg::build_ffmpeg_status();
  EXPECT_EQ(status.source, "studio");
  EXPECT_TRUE(status.downloaded);
}

TEST_F(LegacyMigration, CopiesThroughAPartFileWhenTheRenameFails) {
  // EXDEV is what rename reports between two file systems; setting it forces the copying branch
  // inside one temporary folder.
  ffmpeg::set_legacy_rename_failure(EXDEV);
  const std::string bytes = read_file(legacy_folder_ / "ffmpeg");
  ASSERT_TRUE(ffmpeg::managed_ffmpeg_path());
  EXPECT_EQ(read_file(home_.managed), bytes);
  EXPECT_EQ(mode_of(home_.managed), 0755u);
  // The exact listing also proves that no part file stays beside the finished copy.
  EXPECT_THAT(entries_of(home_.managed.parent_path()), ElementsAre("ffmpeg"));
  EXPECT_THAT(entries_of(legacy_folder_), ElementsAre("ffprobe"));
}

TEST_F(LegacyMigration, LeavesWhatIsNotTheAcceptedBuildWhereItIs) {
  const auto before = snapshot_below(home_.resources);
  ffmpeg::set_accepted_legacy_digest(core::sha256_hex("another build"));
  ASSERT_TRUE(ffmpeg::managed_ffmpeg_path());
  // Not even the folder for the managed copy is there after a refusal.
  EXPECT_FALSE(fs::exists(home_.managed.parent_path()));
  EXPECT_EQ(snapshot_below(home_.resources), before);
  EXPECT_FALSE(ffmpeg::build_ffmpeg_status().downloaded);
}

TEST_F(LegacyMigration, NeverTakesAFileThroughALink) {
  const fs::path elsewhere = home_.root / "elsewhere" / "ffmpeg";
  fs::create_directories(elsewhere.parent_path());
  // The link leads to the very bytes whose digest is accepted, so only its being a link can be the
  // reason for refusing it.
  fs::rename(legacy_folder_ / "ffmpeg", elsewhere);
  fs::create_symlink(elsewhere, legacy_folder_ / "ffmpeg");
  const auto before = snapshot_below(home_.resources);
  ASSERT_TRUE(ffmpeg::managed_ffmpeg_path());
  EXPECT_EQ(snapshot_below(home_.resources), before);
  EXPECT_TRUE(fs::exists(elsewhere));
  EXPECT_FALSE(fs::exists(home_.managed));
}

TEST_F(LegacyMigration, LeavesAManagedCopyAloneAndTheLegacyOneToo) {
  // The content differs from the legacy script, so an overwrite would show in the comparison
  // below.
  FfmpegHome::script_at(home_.managed, "echo managed\n");
  const std::string managed = read_file(home_.managed);
  ASSERT_TRUE(ffmpeg::managed_ffmpeg_path());
  EXPECT_EQ(read_file(home_.managed), managed);
  EXPECT_THAT(entries_of(legacy_folder_), ElementsAre("ffmpeg", "ffprobe"));
}

TEST_F(LegacyMigration, RemovesNothingWhenTheManagedFolderCannotBeMade) {
  // A plain file takes the name of a parent folder, so the folders below it cannot be created. The
  // path is still answered, and the legacy copy must survive.
  write_file(home_.data / "studio.zuvi.desktop" / "tools", "a file where the folder goes");
  ASSERT_TRUE(ffmpeg::managed_ffmpeg_path());
  EXPECT_THAT(entries_of(legacy_folder_), ElementsAre("ffmpeg", "ffprobe"));
}

TEST_F(LegacyMigration, RunsOncePerProcess) {
  ASSERT_TRUE(ffmpeg::managed_ffmpeg_path());
  ASSERT_FALSE(fs::exists(legacy_folder_ / "ffmpeg"));
  fs::remove(home_.managed);
  // The same body as in the fixture gives the accepted digest again, so the copy would qualify for
  // a move; it stays only because this process has already done its one run.
  FfmpegHome::script_at(legacy_folder_ / "ffmpeg", "echo 'ffmpeg version legacy'\n");
  ASSERT_TRUE(ffmpeg::managed_ffmpeg_path());
  ASSERT_TRUE(ffmpeg::build_ffmpeg_status().source == "none");
  EXPECT_THAT(entries_of(legacy_folder_), ElementsAre("ffmpeg", "ffprobe"));
}

TEST(CopyViaPartFile, LeavesThePartFileWhenTheRenameFails) {
  TempDir dir;
  write_file(dir / "source", "bytes");
  // A file cannot be renamed over a folder, so the copy succeeds and only the last step fails,
  // leaving the full bytes in target.part.
  fs::create_directories(dir / "target" / "inside");
  const auto copied = ffmpeg::copy_via_part_file(dir / "source", dir / "target");
  ASSERT_FALSE(copied);
  EXPECT_EQ(read_file(dir / "target.part"), "bytes");
  EXPECT_TRUE(fs::is_directory(dir / "target" / "inside"));

  const auto missing = ffmpeg::copy_via_part_file(dir / "nothing", dir / "other");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ENOENT);
  EXPECT_FALSE(fs::exists(dir / "other"));
}

TEST(Sha256File, DigestsTheContentInPiecesAndRefusesWhatIsNotAFile) {
  TempDir dir;
  write_file(dir / "abc", "abc");
  EXPECT_EQ(file_helpers::sha256_file_hex(dir / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::string large;
  // Each byte is i * 7 cut to eight bits: 252 at i = 36, then 3 at i = 37. Pieces lost or swapped
  // would change the digest.
  for (int i = 0; i < 20000; ++i) large.push_back(static_cast<char>(i * 7));
  write_file(dir / "large", large);
  EXPECT_EQ(file_helpers::sha256_file_hex(dir / "large"), core::sha256_hex(large));
  EXPECT_EQ(file_helpers::sha256_file_hex(dir.path()).error(), EISDIR);
  // A plain blocking open of a fifo waits for a writer, and none comes here, so a digest that
  // simply opened it would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(file_helpers::sha256_file_hex(dir / "fifo"));
  EXPECT_EQ(file_helpers::sha256_file_hex(dir / "missing").error(), ENOENT);
}

}  // namespace
}  // namespace zuvi::test
