/*
 * Exercises import_project_files against a real package folder in a temporary directory, checking
 * the reply, the error text and what ends up on disk. A test builds a list of inputs whose content
 * is given as bytes, a source path or a streamed body, passes it with the fixture's shared roots_
 * and a target id, then reads the folder back. open_package() has to run before an import can
 * succeed; until then the command answers that the folder has not been opened. Two process-wide
 * counters, for candidate names and for folder listings, are read before and after an import, so
 * those tests depend on the difference and not on the absolute value.
 */
#include "projects/project_import.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "package_fixture.hpp"
#include "platform/files.hpp"
#include "projects/commands.hpp"
#include "projects/item_names.hpp"
#include "projects/project_replies.hpp"
#include "support/piece_source.hpp"

namespace zuvi::projects {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::entries_of;
using test::write_file;

std::vector<std::uint8_t> bytes_of_text(std::string_view text) { return {text.begin(), text.end()}; }

// The source path stays unset, so the content can come from the bytes alone. Empty text still
// gives a set, empty byte vector, which imports as a file of 0 bytes; an input with neither source
// nor bytes is an error instead.
ProjectImportFileInput with_bytes(std::string name, std::string_view content) {
  return {std::move(name), std::nullopt, bytes_of_text(content)};
}

// The byte vector stays unset, so an import that works must have read the path. The name is given
// separately because the imported file is named after it and not after the source.
ProjectImportFileInput with_source(std::string name, std::string source) {
  return {std::move(name), std::move(source), std::nullopt};
}

// Copies of the input share one body through the shared_ptr. A braced list copies its elements, so
// the import reads the very source object that was made here.
ProjectImportFileInput with_body(std::string name, std::shared_ptr<core::ByteSource> body) {
  ProjectImportFileInput input{std::move(name), std::nullopt, std::nullopt};
  input.body = std::move(body);
  return input;
}

class ProjectImport : public test::PackageTest {
 protected:
  // photo.png occupies its name in inputs, so a later import of that name has to move on to
  // photo_2.png, and its text "old" shows whether it was overwritten. clip.MP4 has an upper-case
  // extension and 11 bytes, which the tests expect back as kind and size.
  void SetUp() override {
    PackageTest::SetUp();
    write_file(folder() / "inputs" / "photo.png", "old");
    write_file(temp_.path() / "outside" / "clip.MP4", "video-bytes");
  }
};

TEST_F(ProjectImport, WritesBytesAndCopiesSourcesUnderFreeSafeNames) {
  open_package();
  // One input per naming rule. The source path is trimmed of its spaces, and a source of blanks
  // alone counts as unset, so the bytes are used. "D:\media\what?.txt" loses its folders at the
  // backslashes and its "?" becomes "_", giving what_.txt. " .. " leaves no usable name and falls
  // back to imported-file.
  const std::vector<ProjectImportFileInput> files = {
      with_bytes("photo.png", "new"),
      with_source("ignored.bin", "  " + (temp_.path() / "outside" / "clip.MP4").string() + " "),
      with_bytes("D:\\media\\what?.txt", "text"),
      {"blank-source.md", std::string(" \t"), bytes_of_text("# md")},
      with_bytes(" .. ", ""),
  };
  auto imported = import_project_files(roots_, files, id("inputs"));
  ASSERT_TRUE(imported.has_value()) << imported.error();
  // The reply keeps the order of the inputs. ignored.bin is a document although its content came
  // from an MP4, because the kind follows the new name and not the source.
  EXPECT_EQ(to_json(*imported),
            "{\"imported\":[" +
                std::string("{\"path\":\"") + id("inputs/photo_2.png") +
                "\",\"name\":\"photo_2.png\",\"kind\":\"image\",\"sizeBytes\":3}," +
                "{\"path\":\"" + id("inputs/ignored.bin") +
                "\",\"name\":\"ignored.bin\",\"kind\":\"document\",\"sizeBytes\":11}," +
                "{\"path\":\"" + id("inputs/what_.txt") + "\",\"name\":\"what_.txt\",\"kind\":\"text\",\"sizeBytes\":4}," +
                "{\"path\":\"" + id("inputs/blank-source.md") +
                "\",\"name\":\"blank-source.md\",\"kind\":\"text\",\"sizeBytes\":4}," +
                "{\"path\":\"" + id("inputs/imported-file") +
                "\",\"name\":\"imported-file\",\"kind\":\"document\",\"sizeBytes\":0}]}");
  EXPECT_EQ(read_file(folder() / "inputs" / "photo.png"), "old");
  EXPECT_EQ(read_file(folder() / "inputs" / "photo_2.png"), "new");
  EXPECT_EQ(read_file(folder() / "inputs" / "ignored.bin"), "video-bytes");
  EXPECT_EQ(fs::file_size(folder() / "inputs" / "imported-file"), 0U);
}

// A leading letter and colon names no drive here: taking "a:b.txt" for one
// would import it as "b.txt", send a second "c:b.txt" to "b_2.txt", and
// neither would keep its name.
TEST_F(ProjectImport, ALeadingLetterAndColonStaysPartOfTheName) {
  open_package();
  auto imported = import_project_files(roots_, {with_bytes("a:b.txt", "a"), with_bytes("c:b.txt", "c")}, id("inputs"));
  ASSERT_TRUE(imported.has_value()) << imported.error();
  ASSERT_EQ(imported->imported.size(), 2u);
  // The colon is replaced like other forbidden characters, so the letters before it keep the two
  // names apart and neither needs a number. In "D:\media\what?.txt" the drive disappears because a
  // backslash follows it.
  EXPECT_EQ(imported->imported[0].name, "a_b.txt");
  EXPECT_EQ(imported->imported[1].name, "c_b.txt");
  EXPECT_EQ(read_file(folder() / "inputs" / "a_b.txt"), "a");
  EXPECT_EQ(read_file(folder() / "inputs" / "c_b.txt"), "c");
}

TEST_F(ProjectImport, KindComesFromTheNameAndTargetsMayBeFilesOrTheRoot) {
  fs::create_directories(folder() / "outputs" / "exports");
  write_file(folder() / "outputs" / "exports" / "render.mp4", "");
  open_package();
  // The target id names a file, so the import goes into the folder holding that file:
  // outputs/exports/render.mp4 leads to outputs/exports/clip.MP4. render.mp4 itself is not the
  // destination.
  auto into_file_folder = import_project_files(
      roots_, {with_source("clip.MP4", (temp_.path() / "outside" / "clip.MP4").string())},
      id("outputs/exports/render.mp4"));
  ASSERT_TRUE(into_file_folder.has_value()) << into_file_folder.error();
  EXPECT_EQ(into_file_folder->imported[0].path, id("outputs/exports/clip.MP4"));
  // The name ends in "MP4", so this also shows that the extension is matched without regard to
  // letter case, while the name keeps its capitals.
  EXPECT_EQ(into_file_folder->imported[0].kind, "video");

  // An id with an empty relative path stands for the package root, which is a valid target here
  // although rename and delete refuse it.
  auto into_root = import_project_files(roots_, {with_bytes("notes.txt", "n")}, id(""));
  ASSERT_TRUE(into_root.has_value());
  EXPECT_EQ(into_root->imported[0].path, id("notes.txt"));
  EXPECT_EQ(read_file(folder() / "notes.txt"), "n");
}

TEST_F(ProjectImport, RefusalsInTheirOrder) {
  // The list is empty as well, so the message shows that the check for an opened folder comes
  // before the check for files.
  EXPECT_EQ(import_project_files(roots_, {}, id("inputs")).error(), "Workflow folder has not been opened.");
  open_package();
  EXPECT_EQ(import_project_files(roots_, {}, id("inputs")).error(), "No files were provided for import.");
  // Two things are wrong again, an empty list and a missing target. The target's message wins, so
  // the order is opened folder, then target, then list, then the single entries.
  EXPECT_EQ(import_project_files(roots_, {}, id("missing")).error(),
            "Project item '" + root() + "/missing' does not exist.");
  EXPECT_EQ(import_project_files(roots_, {with_source("x.png", (folder() / "inputs").string())}, id("")).error(),
            "Import source '" + root() + "/inputs' is not a file.");
  EXPECT_EQ(import_project_files(roots_, {with_source("x.png", "/no/such/file.png")}, id("")).error(),
            "Import source '/no/such/file.png' is not a file.");

  // Entries before the failing one stay imported.
  auto partial = import_project_files(roots_, {with_bytes("first.txt", "1"), {"second?.txt", std::nullopt, std::nullopt}},
                                      id("inputs"));
  ASSERT_FALSE(partial.has_value());
  // The message quotes the cleaned name, second_.txt, and not the "second?.txt" that was passed
  // in, so cleaning comes before the content check.
  EXPECT_EQ(partial.error(), "No file content was provided for 'second_.txt'.");
  EXPECT_EQ(read_file(folder() / "inputs" / "first.txt"), "1");
}

TEST_F(ProjectImport, AFifoSourceIsRefusedAtOnce) {
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here. The
  // import therefore has to learn the file type without such an open, or this test would hang.
  make_fifo(temp_.path() / "outside" / "pipe.mp4");
  open_package();
  const auto started = std::chrono::steady_clock::now();
  auto refused =
      import_project_files(roots_, {with_source("pipe.mp4", (temp_.path() / "outside" / "pipe.mp4").string())}, id(""));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Import source '" + (temp_.path() / "outside" / "pipe.mp4").string() + "' is not a file.");
  EXPECT_FALSE(fs::exists(folder() / "pipe.mp4"));
}

// What a desktop drag may name besides files: each is refused before
// anything is written.
TEST_F(ProjectImport, DevicesAndLinksOutOfReachAreNoFiles) {
  const fs::path outside = temp_.path() / "outside";
  // The dangling link has no target, the two loop links point at each other so that resolving them
  // fails, and folder-link.png ends at a directory despite its extension. create_symlink does not
  // need its target to exist, which lets the loop be built one link at a time.
  fs::create_symlink(outside / "no-such.png", outside / "dangling.png");
  fs::create_symlink(outside / "loop-b.png", outside / "loop-a.png");
  fs::create_symlink(outside / "loop-a.png", outside / "loop-b.png");
  fs::create_symlink(outside, outside / "folder-link.png");
  open_package();
  // The sources are imported one by one, since an import stops at its first bad entry and a shared
  // list would test the first source only. The message must quote the link's own path, not what it
  // resolves to.
  for (const std::string& source : {std::string("/dev/null"), (outside / "dangling.png").string(),
                                   (outside / "loop-a.png").string(), (outside / "folder-link.png").string()}) {
    SCOPED_TRACE(source);
    auto refused = import_project_files(roots_, {with_source("dropped.png", source)}, id("inputs"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Import source '" + source + "' is not a file.");
  }
  EXPECT_EQ(entries_of(folder() / "inputs"), std::vector<std::string>{"photo.png"});
  // A link to a file is followed: what it names is copied.
  fs::create_symlink(outside / "clip.MP4", outside / "clip-link.mp4");
  auto copied = import_project_files(roots_, {with_source("clip.mp4", (outside / "clip-link.mp4").string())}, id("inputs"));
  ASSERT_TRUE(copied.has_value()) << copied.error();
  EXPECT_EQ(read_file(folder() / "inputs" / "clip.mp4"), "video-bytes");
}

TEST_F(ProjectImport, AWriteThatFailsMidwayLeavesNoFile) {
  open_package();
  // 100,000 bytes do not fit under the limit of 4096, so the write fails after it has begun. The
  // result is reduced to a string so that success and failure can both be compared outside the
  // limited run. Error 27 is EFBIG on Linux.
  const std::string answer = test::run_with_file_size_limit(4096, [&] {
    auto imported = import_project_files(roots_, {with_bytes("clip.mp4", std::string(100'000, 'v'))}, id("inputs"));
    return imported ? std::string("imported") : imported.error();
  });
  EXPECT_EQ(answer, "Failed to write '" + root() + "/inputs/clip.mp4': File too large (os error 27)");
  EXPECT_EQ(entries_of(folder() / "inputs"), std::vector<std::string>{"photo.png"});
}

TEST_F(ProjectImport, ACopyThatFailsMidwayLeavesNoFile) {
  write_file(temp_.path() / "outside" / "big.mov", std::string(100'000, 'm'));
  open_package();
  const std::string source = (temp_.path() / "outside" / "big.mov").string();
  const std::string answer = test::run_with_file_size_limit(4096, [&] {
    auto imported = import_project_files(roots_, {with_source("big.mov", source)}, id("inputs"));
    return imported ? std::string("imported") : imported.error();
  });
  // A copy from a source path reports both ends, while content given as bytes reports the target
  // alone. Callers see these texts, so the two forms have to stay distinct.
  EXPECT_EQ(answer, "Failed to copy '" + source + "' to '" + root() + "/inputs/big.mov': File too large (os error 27)");
  EXPECT_EQ(entries_of(folder() / "inputs"), std::vector<std::string>{"photo.png"});
}

TEST_F(ProjectImport, ConcurrentImportsOfOneNameNeverOverwriteEachOther) {
  open_package();
  constexpr int writers = 8;
  // Sized before the threads start, so each writer assigns its own element and the vector never
  // reallocates under them.
  std::vector<std::string> answers(writers);
  {
    // The inner block ends the life of the jthreads, and their destructors join. Without it the
    // answers would be read below while writers may still be running.
    std::vector<std::jthread> threads;
    for (int n = 0; n < writers; ++n) {
      // n is captured by value because the loop goes on changing it. The other captures are
      // references, which stay valid since the threads are joined before the test body ends.
      threads.emplace_back([&, n] {
        auto imported = import_project_files(roots_, {with_bytes("same.png", "writer " + std::to_string(n))}, id(""));
        answers[n] = imported ? imported->imported[0].name : imported.error();
      });
    }
  }
  std::vector<std::string> contents;
  for (int n = 0; n < writers; ++n) {
    // A failed import stores its error text in place of a name. That text names no file in the
    // folder, so the assertion stops here and prints it.
    ASSERT_TRUE(fs::is_regular_file(folder() / answers[n])) << answers[n];
    contents.push_back(read_file(folder() / answers[n]));
  }
  // Which writer gets which number is left open, so only uniqueness is checked. std::unique drops
  // just neighbouring equals, hence the sort; it returns the end when nothing was dropped. Two
  // equal contents, or a missing one, would mean that a writer replaced another's file.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(std::unique(contents.begin(), contents.end()), contents.end());
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(std::unique(answers.begin(), answers.end()), answers.end());
}

// Files of one name in one import take, each in its turn, the name that a
// search from the first number gives.
TEST_F(ProjectImport, FilesOfOneNameTakeTheNextFreeNumbers) {
  struct Case {
    std::string folder;
    std::vector<std::string> existing;
    std::vector<std::string> names;
    std::vector<std::string> given;
  };
  // In gap-first the first file takes the free a_2.png, the second finds a_3.png taken and gets
  // a_4.png, the third a_5.png. In cleaned-alike "x/a.png" counts as a.png and "a?.png" becomes
  // a_.png, a different name with its own numbering, so the a.png after it gets a_3.png.
  const std::vector<Case> cases = {
      {"after-taken", {"a.png", "a_2.png"}, {"a.png", "a.png", "a.png"}, {"a_3.png", "a_4.png", "a_5.png"}},
      {"gap-first", {"a.png", "a_3.png"}, {"a.png", "a.png", "a.png"}, {"a_2.png", "a_4.png", "a_5.png"}},
      {"cleaned-alike",
       {},
       {"x/a.png", "b.png", "a.png", "a?.png", "a.png", "b.png"},
       {"a.png", "b.png", "a_2.png", "a_.png", "a_3.png", "b_2.png"}},
  };
  for (const Case& c : cases) {
    for (const std::string& name : c.existing) write_file(folder() / "inputs" / c.folder / name, "old");
    // Needed for cleaned-alike, which has no existing files to bring its folder into being. For
    // the other folders the call changes nothing.
    fs::create_directories(folder() / "inputs" / c.folder);
  }
  open_package();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    std::vector<ProjectImportFileInput> files;
    // files.size() is read before the push, so the text carries the position: "new 0", "new 1" and
    // so on. The check below relies on it to match each reply entry to its input.
    for (const std::string& name : c.names) files.push_back(with_bytes(name, "new " + std::to_string(files.size())));
    auto imported = import_project_files(roots_, files, id("inputs/" + c.folder));
    ASSERT_TRUE(imported.has_value()) << imported.error();
    std::vector<std::string> given;
    for (std::size_t n = 0; n < imported->imported.size(); ++n) {
      const ProjectFileEntry& entry = imported->imported[n];
      given.push_back(entry.name);
      EXPECT_EQ(entry.path, id("inputs/" + c.folder + "/" + entry.name));
      EXPECT_EQ(read_file(folder() / "inputs" / c.folder / entry.name), "new " + std::to_string(n));
    }
    EXPECT_EQ(given, c.given);
    for (const std::string& name : c.existing) EXPECT_EQ(read_file(folder() / "inputs" / c.folder / name), "old");
  }
}

// However many files of one name an import takes, each tests about one
// name: the search goes on after the number it gave last, and the name a
// failure would report is looked for only on a failure.
TEST_F(ProjectImport, ManyFilesOfOneNameEachTestAboutOneName) {
  open_package();
  constexpr std::size_t count = 100;
  const std::vector<ProjectImportFileInput> files(count, with_bytes("photo.png", "p"));
  // The counter runs on across tests, so only its growth during this import is meaningful.
  const std::uint64_t before = free_name_candidates_handed_out();
  auto imported = import_project_files(roots_, files, id("inputs"));
  const std::uint64_t tested = free_name_candidates_handed_out() - before;
  ASSERT_TRUE(imported.has_value()) << imported.error();
  ASSERT_EQ(imported->imported.size(), count);
  EXPECT_EQ(imported->imported.back().name, "photo_101.png");
  EXPECT_EQ(entries_of(folder() / "inputs").size(), count + 1);
  // photo.png is taken, so the files get numbers 2 to 101. Starting over for each file would test
  // 2 + 3 + ... + 101 = 5150 names; going on from the last number stays within the limit of 200.
  EXPECT_LE(tested, 2 * count);
}

// However many files an import writes into its folder, it lists that folder
// for orphaned temporaries once: a listing for every file would take a time
// that grows with the folder, for every file. The next import lists it again.
TEST_F(ProjectImport, ManyFilesListTheirFolderForOrphansOnce) {
  open_package();
  std::vector<ProjectImportFileInput> files;
  for (int n = 0; n < 100; ++n) files.push_back(with_bytes("photo-" + std::to_string(n) + ".png", "p"));
  // Adds a name that is taken and, on the next line, a copy from a path, so that numbering and
  // both ways of writing have to share the single listing.
  files.push_back(with_bytes("photo.png", "again"));
  files.push_back(with_source("clip.mp4", (temp_.path() / "outside" / "clip.MP4").string()));
  const std::uint64_t before = platform::temporary_sweeps_run();
  auto imported = import_project_files(roots_, files, id("inputs"));
  ASSERT_TRUE(imported.has_value()) << imported.error();
  EXPECT_EQ(platform::temporary_sweeps_run() - before, 1u);
  // 102 files were imported beside the photo.png that was there already, which makes 103 entries.
  EXPECT_EQ(entries_of(folder() / "inputs").size(), files.size() + 1);
  EXPECT_EQ(imported->imported[100].name, "photo_2.png");

  // The saving lasts for one import only: a second call to the same folder raises the difference
  // from 1 to 2.
  ASSERT_TRUE(import_project_files(roots_, {with_bytes("photo.png", "next")}, id("inputs")).has_value());
  EXPECT_EQ(platform::temporary_sweeps_run() - before, 2u);
}

// A failure names the file the way it would have been named: after the
// numbers the same import gave already.
TEST_F(ProjectImport, AFailureNamesTheNameTheFileWouldHaveHad) {
  open_package();
  auto cut = import_project_files(
      roots_,
      {with_bytes("photo.png", "new"),
       with_body("photo.png", std::make_shared<test::PieceSource>(std::string(10'000, 'p'), 3000, ECONNRESET))},
      id("inputs"));
  ASSERT_FALSE(cut.has_value());
  // photo.png is on disk and photo_2.png was given to the first input, so the broken body was
  // meant for photo_3.png. Error 104 is ECONNRESET on Linux, the code handed to the source.
  EXPECT_EQ(cut.error(),
            "Failed to write '" + root() + "/inputs/photo_3.png': Connection reset by peer (os error 104)");
  EXPECT_EQ(entries_of(folder() / "inputs"), (std::vector<std::string>{"photo.png", "photo_2.png"}));
}

}  // namespace
}  // namespace zuvi::projects

namespace zuvi::projects {
namespace {

// A dropped file's content as a raw body: written as it arrives under a free
// safe name, as bytes are; a body that breaks off leaves no file, and the
// message names the file it was meant for.
TEST_F(ProjectImport, ARawBodyIsWrittenAsItArrivesAndOneThatBreaksOffLeavesNoFile) {
  open_package();
  const std::string content(250'000, 'p');
  auto imported = import_project_files(roots_, {with_body("photo.png", std::make_shared<test::PieceSource>(content, 3000))},
                                       id("inputs"));
  ASSERT_TRUE(imported.has_value()) << imported.error();
  ASSERT_EQ(imported->imported.size(), 1u);
  EXPECT_EQ(imported->imported[0].name, "photo_2.png");
  EXPECT_EQ(imported->imported[0].size_bytes, content.size());
  EXPECT_EQ(read_file(folder() / "inputs" / "photo_2.png"), content);

  // The same content now ends in an error instead of a normal end. The photo_2.png of the first
  // import has to survive, while clip.mp4 must not appear although part of it may have arrived.
  auto cut = import_project_files(
      roots_, {with_body("clip.mp4", std::make_shared<test::PieceSource>(content, 3000, ECONNRESET))}, id("inputs"));
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error(), "Failed to write '" + root() + "/inputs/clip.mp4': Connection reset by peer (os error 104)");
  EXPECT_EQ(entries_of(folder() / "inputs"), (std::vector<std::string>{"photo.png", "photo_2.png"}));
}

}  // namespace
}  // namespace zuvi::projects
