/*
 * Checks how workflow drafts are created and how workflow packages are opened, by calling the real
 * functions on temporary folders and comparing returned paths, error texts and the files on disk.
 * The draft tests start without a runtime folder, so whatever they find below it was made by
 * ensure_workflow_draft. The opening tests build a package by hand and damage it step by step, so
 * each later check depends on the repairs made before it. One process-wide staging switch is
 * changed along the way and put back after each draft test.
 */
#include "workflow_package/drafts.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/test_home.hpp"
#include "platform/files.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::workflow_package {
namespace {

namespace fs = std::filesystem;
using test::entries_below;
using test::read_file;
using test::write_file;

// Compared byte for byte with the file on disk, so a change of spacing or member order in the
// written draft fails the tests as well.
constexpr std::string_view kEmptyDocument =
    R"({"kind":"zuvi.workflow","schemaVersion":"1.0","graph":{"schemaVersion":"1.0","nodes":[],"edges":[]}})";

// Paths relative to the draft's folder, with a trailing slash for directories. The set is compared
// whole, so an extra entry fails just as a missing one does. It names Trip.zvw and therefore fits
// only drafts called Trip.
const std::set<std::string> kDraftEntries = {"Trip.zvw",      "inputs/",          "outputs/",
                                             "outputs/.zuvi/", "outputs/.zuvi/metadata/", "outputs/.zuvi/metadata/outputs/"};

class Drafts : public ::testing::Test {
 protected:
  // The concurrency test ends with unnamed staging switched off. Restoring it here also covers a
  // test that returns early from a failed ASSERT.
  void TearDown() override { platform::set_unnamed_staging_enabled(true); }

  // Only computes the path. Nothing is created, which lets the refusal test take the mere
  // existence of W as proof of a stray write.
  [[nodiscard]] fs::path runtime() const { return home_.root.path() / "W" / ".runtime"; }

  test::TestHome home_;
};

TEST_F(Drafts, NewDraftGetsThePackageFoldersAndExactlyTheEmptyDocument) {
  const fs::path document = runtime() / "Trip" / "Trip.zvw";
  auto answered = ensure_workflow_draft(document.string());
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_EQ(*answered, document.string());
  EXPECT_EQ(read_file(document), kEmptyDocument);
  // Pins the expected text itself: an accidental edit of the constant shows up here, even if the
  // written draft changed in the same way.
  EXPECT_EQ(kEmptyDocument.size(), 100u);
  EXPECT_EQ(entries_below(document.parent_path()), kDraftEntries);
}

TEST_F(Drafts, PathsAreNormalisedLikeASave) {
  struct Case {
    std::string sent;
    fs::path answer;
  };
  // A file placed directly in .runtime gets a folder of its own name, so Trip.zvw becomes
  // Trip/Trip.zvw. A missing extension is added, a path already in its own folder is not nested
  // again, and surrounding blanks and newlines are dropped. The first two cases share one answer,
  // so the second call meets an existing draft.
  const std::vector<Case> cases = {
      {(runtime() / "Trip.zvw").string(), runtime() / "Trip" / "Trip.zvw"},
      {(runtime() / "Trip").string(), runtime() / "Trip" / "Trip.zvw"},
      {"  " + (runtime() / "Sub" / "Sub.zvw").string() + "\n", runtime() / "Sub" / "Sub.zvw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    auto answered = ensure_workflow_draft(c.sent);
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(*answered, c.answer.string());
    EXPECT_EQ(read_file(c.answer), kEmptyDocument);
  }
}

TEST_F(Drafts, PathsOutsideARuntimeFolderAreRefusedAndCreateNothing) {
  const fs::path w = home_.root.path() / "W";
  // The folder name must match as a whole and in case, so .Runtime and .runtimes both fail.
  // Trip.ZVW gets the draft error and not the extension error, which shows that the save path
  // check lets the upper-case extension through and the draft check refuses it.
  const std::vector<std::string> refused = {
      (w / "drafts" / "Trip" / "Trip.zvw").string(),
      (w / ".Runtime" / "Trip" / "Trip.zvw").string(),
      (w / ".runtime" / "Trip" / "Trip.ZVW").string(),
      (w / ".runtimes" / "Trip" / "Trip.zvw").string(),
      // Names a .runtime folder and leaves it again.
      (w / ".runtime" / ".." / "Trip" / "Trip.zvw").string(),
  };
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    auto answered = ensure_workflow_draft(path);
    ASSERT_FALSE(answered);
    EXPECT_EQ(answered.error(), "Invalid draft path");
    // W is the parent of every refused path, so its absence proves that no intermediate folder was
    // made either.
    EXPECT_FALSE(fs::exists(w));
  }
  // The save path's own checks come first.
  EXPECT_EQ(ensure_workflow_draft("  ").error(), "Workflow save path is empty.");
  EXPECT_EQ(ensure_workflow_draft((runtime() / "Trip.txt").string()).error(), "Workflow files must use .zvw.");
}

TEST_F(Drafts, AnExistingDraftKeepsItsDocumentAndGetsMissingFoldersBack) {
  const fs::path document = runtime() / "Trip" / "Trip.zvw";
  ASSERT_TRUE(ensure_workflow_draft(document.string()));
  // Text that does not parse shows that an existing draft is kept whatever it contains. With valid
  // JSON, a rewrite of only broken documents would go unnoticed.
  write_file(document, "edited, not even JSON");
  fs::remove_all(document.parent_path() / "inputs");
  ASSERT_TRUE(ensure_workflow_draft(document.string()));
  EXPECT_EQ(read_file(document), "edited, not even JSON");
  EXPECT_EQ(entries_below(document.parent_path()), kDraftEntries);
}

TEST_F(Drafts, ConcurrentCallsForOneNewDraftAllSucceedAndWriteOnce) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed staging" : "named staging");
    platform::set_unnamed_staging_enabled(unnamed);
    // Each round uses its own draft name. Reusing one would make the second round find a finished
    // document and test no race at all.
    const fs::path document = runtime() / (unnamed ? "A" : "B") / (unnamed ? "A.zvw" : "B.zvw");
    constexpr int kCalls = 20;
    // Holds every thread until all 20 have arrived, so that the calls overlap as far as possible.
    std::barrier start(kCalls);
    std::vector<CommandResult<std::string>> answers(kCalls);
    {
      // The jthreads join when this scope closes, so the answers are complete before they are
      // read. Each thread writes only its own element of the presized vector, which needs no lock.
      std::vector<std::jthread> callers;
      for (int i = 0; i < kCalls; ++i) {
        callers.emplace_back([&, i] {
          start.arrive_and_wait();
          answers[i] = ensure_workflow_draft(document.string());
        });
      }
    }
    for (const auto& answer : answers) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(*answer, document.string());
    }
    EXPECT_EQ(read_file(document), kEmptyDocument);
    // A staged file can be published by linking it to its final name. A count of 1 shows that no
    // second name of the same file is left.
    EXPECT_EQ(fs::hard_link_count(document), 1u);
    // Nothing but the package: no temporary file of any losing call.
    EXPECT_EQ(test::entries_of(document.parent_path()), (std::vector<std::string>{document.filename().string(), "inputs", "outputs"}));
  }
}

class Opening : public ::testing::Test {
 protected:
  // Makes both required folders but no document, so each test decides what stands in the
  // document's place.
  void SetUp() override {
    fs::create_directories(folder() / "inputs");
    fs::create_directories(folder() / "outputs");
  }
  [[nodiscard]] fs::path folder() const { return temp_.path() / "Trip"; }
  [[nodiscard]] fs::path document() const { return folder() / "Trip.zvw"; }

  test::TempDir temp_;
};

TEST_F(Opening, AnswersTheTextUnparsedWithPathAndName) {
  // The last two bytes are one valid two-byte UTF-8 character. The text is therefore accepted
  // although it is not JSON, and must come back with the same bytes.
  const std::string text = "not JSON at all, caf\xC3\xA9";
  write_file(document(), text);
  for (const std::string& sent : {document().string(), (folder() / "Trip").string()}) {
    SCOPED_TRACE(sent);
    auto opened = open_workflow_package(sent);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->path, document().string());
    EXPECT_EQ(opened->name, "Trip.zvw");
    EXPECT_EQ(opened->content, text);
  }
}

TEST_F(Opening, RefusesIncompletePackagesAndTextThatIsNotUtf8) {
  write_file(document(), "{}");
  // Only one of the two folders is removed, so this fails if the check is content with either of
  // them.
  fs::remove(folder() / "outputs");
  EXPECT_EQ(open_workflow_package(document().string()).error(), "Missing workflow package files or directories.");

  fs::create_directories(folder() / "outputs");
  // The byte FF cannot occur in UTF-8. The outputs folder is restored first, as otherwise the
  // incomplete package would be reported again.
  write_file(document(), "{\"name\":\"\xFF\"}");
  EXPECT_EQ(open_workflow_package(document().string()).error(), "stream did not contain valid UTF-8");

  // A folder in the document's place is no document.
  fs::remove(document());
  fs::create_directories(document());
  EXPECT_EQ(open_workflow_package(document().string()).error(),
            "Workflow path '" + document().string() + "' is not a file.");
  // The answer names Gone.zvw directly in the folder, not Gone/Gone.zvw: opening does not give a
  // path a folder of its own as draft creation does.
  EXPECT_EQ(open_workflow_package((folder() / "Gone.zvw").string()).error(),
            "Workflow file '" + (folder() / "Gone.zvw").string() + "' does not exist.");
}

}  // namespace
}  // namespace zuvi::workflow_package
