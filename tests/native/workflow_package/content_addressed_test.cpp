/*
 * Checks that files and byte streams brought into a workflow are stored in its `inputs` folder
 * under the SHA-256 of their content, with an extension taken from the given name. The fixture
 * builds a small workflow in a temporary directory, and most tests send a path through its import
 * helper or a stream through import_workflow_bytes, then compare the answered path, the folder's
 * entries and the error text. Progress is tested with a clock handed to the import, so that the
 * spacing of reports is judged by the instants the import itself read. The read delay is a setting
 * outside the fixture, which is why it is put back after each test.
 */
#include "workflow_package/content_addressed.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/os_error.hpp"
#include "core/sha256.hpp"
#include "support/decision_clock.hpp"
#include "support/piece_source.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::workflow_package {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::entries_of;
using test::read_file;
using test::write_file;

// Written out, so the tests of empty content do not rely on core::sha256_hex, which the other
// tests use to work out the names they expect.
constexpr std::string_view kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(ContentAddressedName, ExtensionComesFromTheGivenName) {
  struct Case {
    std::string given;
    std::string stored;
  };
  // The part after the last dot is lower-cased and kept up to 12 characters; the thirteenth turns
  // it into `bin`. So does a character such as `~`, a space or a non-ASCII byte. A leading dot
  // starts a hidden name, not an extension, and a dot in a folder's name gives none. A final dot
  // is the odd case: it stays, with nothing after it.
  const std::vector<Case> cases = {
      {"Photo.JPEG", "D.jpeg"},
      {"archive.tar.gz", "D.gz"},
      {"README", "D.bin"},
      {".profile", "D.bin"},
      {"clip.abcdefghijkl", "D.abcdefghijkl"},
      {"clip.abcdefghijklm", "D.bin"},
      {"notes.md~", "D.bin"},
      {"a.b c", "D.bin"},
      {"file.\xC3\xA4", "D.bin"},
      {"frame.", "D."},
      {"", "D.bin"},
      {"C:\\Users\\me\\shot.PNG", "D.png"},
      {"dir.v2/readme", "D.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(content_addressed_name("D", c.given), c.stored);
  }
}

// Records the reports an import sends, each with the instant the import
// read from `clock` when it decided on it (none while it read nothing).
struct Reports {
  // Held while a report is appended. The tests read `seen` without it, but only once the import
  // has returned.
  std::mutex mutex;
  test::DecisionClock clock;
  std::vector<std::pair<core::DownloadProgress, std::optional<Clock::time_point>>> seen;

  // The returned function keeps a pointer to this object, so the Reports must outlive the import
  // that uses it.
  core::ProgressFn fn() {
    return [this](const core::DownloadProgress& progress) {
      std::lock_guard lock(mutex);
      // The instant is the one the import last read, not a fresh reading: a pause between its
      // decision and this call would otherwise distort the measured gap.
      seen.emplace_back(progress, clock.last());
    };
  }
};

// A workflow `Trip` with its document and an `outputs` folder. `inputs` is left out on purpose of
// the tests that follow: those on refused paths check that it does not appear.
class DependencyImport : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(document(), "{}");
    fs::create_directories(folder() / "outputs");
  }
  // Runs after a failed test as well, so the delay of the slow copy cannot slow down the tests
  // after it.
  void TearDown() override { set_import_read_delay(std::chrono::milliseconds(0)); }

  [[nodiscard]] fs::path folder() const { return temp_.path() / "Trip"; }
  [[nodiscard]] std::string document() const { return (folder() / "Trip.zvw").string(); }
  // The file is put beside the workflow folder, not in it, so importing it has to make a copy; a
  // file inside would be answered where it lies.
  [[nodiscard]] fs::path source(const std::string& name, const std::string& content) const {
    const fs::path path = temp_.path() / "elsewhere" / name;
    write_file(path, content);
    return path;
  }

  // Takes the path before the name, the reverse of the function it calls. `roots_` is empty unless
  // a test adds a folder to it.
  CommandResult<std::string> import(const std::string& path, const std::string& name,
                                    const core::ProgressFn& report = {}, const core::SteadyNowFn& now = &Clock::now) {
    return import_workflow_dependency(roots_, document(), name, path, report, now);
  }

  test::TempDir temp_;
  projects::WorkflowFileRoots roots_;
};

TEST_F(DependencyImport, TheSameContentUnderTwoNamesIsStoredOnce) {
  const std::string content = "picture bytes";
  // The expected name has `.png` although the first import is given `a.PNG`: were the case kept,
  // the two imports would end in two files.
  const fs::path stored = folder() / "inputs" / (core::sha256_hex(content) + ".png");
  auto first = import(source("a.PNG", content).string(), "a.PNG");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, stored.string());
  const auto written = fs::last_write_time(stored);
  struct stat before {};
  ASSERT_EQ(::stat(stored.c_str(), &before), 0);

  auto second = import(source("b.png", content).string(), "b.png");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, *first);
  struct stat after {};
  ASSERT_EQ(::stat(stored.c_str(), &after), 0);
  // The inode and the write time catch different mistakes. Staging a new file and renaming it over
  // the old one would change the inode, and writing into the old one would change its time.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(fs::last_write_time(stored), written);
  EXPECT_EQ(read_file(stored), content);
  EXPECT_EQ(entries_of(folder() / "inputs"), std::vector<std::string>{stored.filename().string()});
}

TEST_F(DependencyImport, AFileOfTheWorkflowIsAnsweredWhereItIs) {
  write_file(folder() / "outputs" / "a.png", "output");
  write_file(folder() / "inputs" / "b.png", "input");
  roots_.insert(folder().string());
  const std::string output = (folder() / "outputs" / "a.png").string();
  const std::string input = (folder() / "inputs" / "b.png").string();
  // Each pair is a path as sent and the answer expected. Blanks around a path are dropped and the
  // `project|folder|relative` form becomes an absolute path, but a `.` inside a path comes back as
  // it was sent.
  const std::vector<std::pair<std::string, std::string>> sent = {
      {output, output},
      {"  " + input + " ", input},
      {"project|" + folder().string() + "|outputs/a.png", output},
      {(folder() / "outputs" / "." / "a.png").string(), (folder() / "outputs" / "." / "a.png").string()},
  };
  for (const auto& [path, answer] : sent) {
    SCOPED_TRACE(path);
    Reports reports;
    auto answered = import(path, "x.png", reports.fn());
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(*answered, answer);
    EXPECT_TRUE(reports.seen.empty());
  }
  // `a.png` from `outputs` was answered without a copy, so `inputs` still holds just the file put
  // there by hand.
  EXPECT_EQ(entries_of(folder() / "inputs"), std::vector<std::string>{"b.png"});
}

// However many pieces it is read in, an import during which no time passes
// by its clock reports only the piece that completes it.
TEST_F(DependencyImport, AQuickFileOfKnownSizeReportsItsLastPieceOnly) {
  Reports reports;
  const auto clip = source("clip.mp4", std::string(200 * 1024, 'v')).string();
  const Clock::time_point still = Clock::now();
  // The clock stands still, so no interval ever passes between pieces and the single report must
  // come from reaching the full 204800 bytes.
  auto answered = import(clip, "clip.mp4", reports.fn(), [still] { return still; });
  ASSERT_TRUE(answered) << answered.error();
  ASSERT_EQ(reports.seen.size(), 1u);
  EXPECT_EQ(reports.seen.back().first.received_bytes, 204800u);
  EXPECT_EQ(reports.seen.back().first.total_bytes, std::optional<std::uint64_t>(204800));
}

TEST_F(DependencyImport, ASlowCopyReportsAtMostEveryHundredMillisecondsAndItsEnd) {
  // Slows the reading enough for several reporting intervals to pass during a small file. With
  // pieces of 65536 bytes the file would take 11 reads, about 440 ms, which leaves room for
  // reports near 120, 240 and 360 ms and the one at the end.
  set_import_read_delay(std::chrono::milliseconds(40));
  Reports reports;
  const std::size_t size = 10 * 65536 + 100;
  auto answered =
      import(source("slow.bin", std::string(size, 's')).string(), "slow.bin", reports.fn(), reports.clock.now());
  ASSERT_TRUE(answered) << answered.error();
  ASSERT_GE(reports.seen.size(), 3u);
  // Counted from the import's start, by the instants it read when it decided.
  auto previous = reports.clock.first();
  // The last report is left out because completion is reported however recent the one before it
  // was. The first gap is counted from the first instant the import read.
  for (std::size_t i = 0; i + 1 < reports.seen.size(); ++i) {
    ASSERT_TRUE(previous && reports.seen[i].second) << "report " << i << " read no time";
    EXPECT_GE(*reports.seen[i].second - *previous, std::chrono::milliseconds(100)) << "report " << i;
    EXPECT_EQ(reports.seen[i].first.total_bytes, std::optional<std::uint64_t>(size));
    previous = reports.seen[i].second;
  }
  EXPECT_EQ(reports.seen.back().first.received_bytes, size);
  EXPECT_EQ(reports.seen.back().first.total_bytes, std::optional<std::uint64_t>(size));
}

TEST_F(DependencyImport, AnEmptyFileIsTheEmptyDigestWithoutReports) {
  Reports reports;
  // The source is called `empty.txt` and the given name `notes.TXT`; the stored extension follows
  // the given name, lower-cased.
  auto answered = import(source("empty.txt", "").string(), "notes.TXT", reports.fn());
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_EQ(*answered, (folder() / "inputs" / (std::string(kEmptyDigest) + ".txt")).string());
  EXPECT_EQ(fs::file_size(*answered), 0u);
  EXPECT_TRUE(reports.seen.empty());
}

TEST_F(DependencyImport, OnlyRegularFilesAreReadAndRefusalsComeAtOnce) {
  const fs::path fifo = temp_.path() / "elsewhere" / "pipe";
  fs::create_directories(fifo.parent_path());
  // Nothing ever opens this pipe for writing, so a plain blocking open for reading would hang the
  // test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string& path : {std::string("/dev/zero"), fifo.string(), (temp_.path() / "elsewhere").string()}) {
    SCOPED_TRACE(path);
    const auto started = Clock::now();
    auto answered = import(path, "x.bin");
    // Opening a FIFO or reading a device waits without end; an answer within
    // seconds, on however busy a machine, tells the two apart.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
    ASSERT_FALSE(answered);
    EXPECT_EQ(answered.error(), "Only files can be imported.");
  }
  // The refusals come before any folder is made for the copy.
  EXPECT_FALSE(fs::exists(folder() / "inputs"));
  EXPECT_EQ(import((temp_.path() / "gone.png").string(), "x.png").error(),
            "Output file '" + (temp_.path() / "gone.png").string() + "' does not exist.");
  EXPECT_EQ(import("relative.png", "x.png").error(), "Output path must be absolute.");
}

TEST_F(DependencyImport, LinksOutOfReachAreRefusedAndLeaveNothing) {
  const fs::path elsewhere = temp_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_symlink(elsewhere / "no-such.png", elsewhere / "dangling.png");
  // The two links point at each other, so resolving either never reaches a file. The answer is the
  // same as for a path with nothing there.
  fs::create_symlink(elsewhere / "loop-b.png", elsewhere / "loop-a.png");
  fs::create_symlink(elsewhere / "loop-a.png", elsewhere / "loop-b.png");
  for (const fs::path& link : {elsewhere / "dangling.png", elsewhere / "loop-a.png"}) {
    SCOPED_TRACE(link.string());
    auto answered = import(link.string(), "x.png");
    ASSERT_FALSE(answered);
    EXPECT_EQ(answered.error(), "Output file '" + link.string() + "' does not exist.");
  }
  // The link itself resolves, so it is the target's kind that decides, and a device is refused as
  // it is when named directly.
  fs::create_symlink("/dev/zero", elsewhere / "device.png");
  EXPECT_EQ(import((elsewhere / "device.png").string(), "x.png").error(), "Only files can be imported.");
  EXPECT_FALSE(fs::exists(folder() / "inputs"));
}

// The source owns the bytes and lives until the import has returned, so callers may pass a
// temporary.
CommandResult<std::string> import_bytes(const std::string& document, std::string_view name, std::string bytes) {
  core::MemoryByteSource source(std::move(bytes));
  return import_workflow_bytes(document, name, source);
}

TEST_F(DependencyImport, BytesAreStoredUnderTheirDigestAndAFailedStoreLeavesNothing) {
  const std::string bytes = "text input";
  auto stored = import_bytes(document(), "prompt.txt", bytes);
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(*stored, (folder() / "inputs" / (core::sha256_hex(bytes) + ".txt")).string());
  EXPECT_EQ(read_file(*stored), bytes);
  // An empty body is valid content, and a name without a dot gets `.bin`.
  auto empty = import_bytes(document(), "blank", "");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(*empty, (folder() / "inputs" / (std::string(kEmptyDigest) + ".bin")).string());

  // `inputs` cannot be a folder: nothing is written and the message says why.
  const fs::path other = temp_.path() / "Other";
  write_file(other / "Other.zvw", "{}");
  write_file(other / "inputs", "a file in the way");
  // The message is the bare system error, with no path in front of it.
  EXPECT_EQ(import_bytes((other / "Other.zvw").string(), "a.png", "x").error(), "Not a directory (os error 20)");
  EXPECT_EQ(entries_of(other), (std::vector<std::string>{"Other.zvw", "inputs"}));
}

// The body is hashed and written as it arrives: a large body read in small
// pieces lands whole under its digest, and one that breaks off part-way
// leaves no file at all in `inputs`, not even a hidden one.
TEST_F(DependencyImport, ABodyIsStoredAsItArrivesAndOneThatBreaksOffLeavesNothing) {
  std::string large(3 * 1024 * 1024 + 17, '\0');
  // The pattern repeats after 256 bytes while pieces are 4093 bytes long, so neighbouring pieces
  // differ and a lost or swapped one changes the digest.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 31 + 7) & 255);
  // 3145745 bytes in pieces of 4093 make 769 reads, the last of them 2321 bytes.
  test::PieceSource pieces(large, 4093);
  auto stored = import_workflow_bytes(document(), "clip.MP4", pieces);
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(*stored, (folder() / "inputs" / (core::sha256_hex(large) + ".mp4")).string());
  EXPECT_EQ(read_file(*stored), large);
  // Has to go, or the checks below that `inputs` is empty would find this file.
  fs::remove(*stored);

  for (const int error : {ECONNRESET, ETIMEDOUT, ECANCELED}) {
    SCOPED_TRACE(error);
    // 200000 bytes arrive in 200 pieces before the error, so there is content to clean up when the
    // import fails. The error number must come through in the answer's text.
    test::PieceSource cut(large.substr(0, 200000), 1000, error);
    auto answered = import_workflow_bytes(document(), "clip.mp4", cut);
    ASSERT_FALSE(answered);
    EXPECT_EQ(answered.error(), core::os_error_text(error));
    EXPECT_TRUE(entries_of(folder() / "inputs").empty());
  }
}

// A link planted under a stored name, or in the `inputs` folder's place,
// never makes an import answer, or write into, whatever it leads to.
TEST_F(DependencyImport, PlantedLinksNeverTakeAnImportOutOfTheWorkflow) {
  const std::string content = "picture bytes";
  const fs::path stored = folder() / "inputs" / (core::sha256_hex(content) + ".png");
  write_file(temp_.path() / "outside" / "secret.png", "secret");
  fs::create_directories(folder() / "inputs");
  // The link sits at exactly the name the import will work out from the content. Taking an
  // existing name as proof that the content is stored would answer with `secret.png`, and writing
  // through the link would overwrite it.
  fs::create_symlink(temp_.path() / "outside" / "secret.png", stored);
  const auto before = test::snapshot_below(temp_.path() / "outside");
  auto imported = import(source("a.png", content).string(), "a.png");
  ASSERT_TRUE(imported) << imported.error();
  EXPECT_EQ(*imported, stored.string());
  // A regular file has taken the link's place, and the snapshot compared at the end shows that the
  // link's target was not touched.
  EXPECT_FALSE(fs::is_symlink(stored));
  EXPECT_EQ(read_file(stored), content);

  fs::remove_all(folder() / "inputs");
  // Now the folder itself leads outside, so a stored name that looks right would still land in
  // `outside`. Files and byte streams have to be refused alike.
  fs::create_directory_symlink(temp_.path() / "outside", folder() / "inputs");
  EXPECT_EQ(import(source("b.png", "other").string(), "b.png").error(),
            "Project item path must stay inside the project root.");
  EXPECT_EQ(import_bytes(document(), "c.png", "more").error(),
            "Project item path must stay inside the project root.");
  // Not even a file that lies there counts as imported.
  EXPECT_EQ(import((temp_.path() / "outside" / "secret.png").string(), "d.png").error(),
            "Project item path must stay inside the project root.");
  EXPECT_EQ(test::snapshot_below(temp_.path() / "outside"), before);
}

}  // namespace
}  // namespace zuvi::workflow_package
