/*
 * Runs the commands that create, rename, delete, copy and reveal project items against a real
 * package folder and compares replies, error texts and the files left behind. Items and targets
 * are passed as ids, and a command works only once the workflow has been opened through the shared
 * roots_. A reply carries the id of the new item, so tests chain calls or look the result up on
 * disk by the name it was given. The copy tests also measure work done, by the growth of
 * process-wide counters for candidate names and folder listings.
 */
#include "projects/project_items.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "package_fixture.hpp"
#include "platform/files.hpp"
#include "projects/item_names.hpp"
#include "projects/project_replies.hpp"
#include "support/opener_recorder.hpp"

namespace zuvi::projects {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::entries_of;
using test::write_file;

// Drops the reply and keeps the error, so commands with different reply types fit one
// std::function signature. Delete and reveal carry no reply value and are used without it.
template <class T>
CommandResult<void> outcome(const CommandResult<T>& result) {
  if (!result) return std::unexpected(result.error());
  return {};
}

class ProjectItems : public test::PackageTest {
 protected:
  // Gives the tests a loose file and a folder with a file at two depths. The nested sub shows
  // whether an operation reaches the whole tree, and serves as a target inside the folder being
  // copied.
  void SetUp() override {
    PackageTest::SetUp();
    write_file(folder() / "photo.png", "photo-bytes");
    write_file(folder() / "shots" / "one.png", "one");
    write_file(folder() / "shots" / "sub" / "two.png", "two");
  }
};

TEST_F(ProjectItems, EveryCommandIsRefusedUntilTheTreeWasListed) {
  // The arguments are valid for the package, so the unopened folder is the one reason left to
  // refuse them. The calls sit in lambdas and run in the loop below, before open_package().
  const std::vector<std::function<CommandResult<void>()>> commands = {
      [&] { return outcome(create_project_folder(roots_, id(""), "New Folder")); },
      [&] { return outcome(rename_project_item(roots_, id("photo.png"), "b.png")); },
      [&] { return delete_project_item(roots_, id("photo.png")); },
      [&] { return reveal_project_item(roots_, id("photo.png")); },
      [&] { return outcome(copy_project_items(roots_, {id("photo.png")}, id(""))); },
  };
  for (const auto& command : commands) {
    auto result = command();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Workflow folder has not been opened.");
  }
  EXPECT_EQ(entries_of(folder()), (std::vector<std::string>{"Trip.zvw", "inputs", "outputs", "photo.png", "shots"}));

  open_package();
  // The calls build on one another: photo.png becomes b.png, its copy in the same folder becomes
  // b_2.png, and b.png is then deleted, so b_2.png is what remains.
  EXPECT_TRUE(create_project_folder(roots_, id(""), "New Folder").has_value());
  EXPECT_TRUE(rename_project_item(roots_, id("photo.png"), "b.png").has_value());
  EXPECT_TRUE(copy_project_items(roots_, {id("b.png")}, id("")).has_value());
  EXPECT_TRUE(delete_project_item(roots_, id("b.png")).has_value());
  EXPECT_EQ(entries_of(folder()),
            (std::vector<std::string>{"New Folder", "Trip.zvw", "b_2.png", "inputs", "outputs", "shots"}));
}

TEST_F(ProjectItems, CreateFolderTakesTheNextFreeName) {
  open_package();
  auto first = create_project_folder(roots_, id(""), "New Folder");
  // The surrounding spaces are trimmed before the search, so this asks for the same name again.
  // Folders are numbered with a space, "New Folder 2", where files use an underscore before the
  // extension.
  auto second = create_project_folder(roots_, id(""), "  New Folder ");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->id, id("New Folder"));
  EXPECT_EQ(to_json(*second), "{\"id\":\"" + id("New Folder 2") +
                                  "\",\"name\":\"New Folder 2\",\"kind\":\"folder\",\"children\":[]}");
  EXPECT_TRUE(fs::is_directory(folder() / "New Folder 2"));

  auto nested = create_project_folder(roots_, id("shots/sub"), "deeper");
  ASSERT_TRUE(nested.has_value());
  EXPECT_EQ(nested->id, id("shots/sub/deeper"));

  // A file is no valid parent here, unlike in a copy, where a file as target stands for the folder
  // around it.
  EXPECT_EQ(create_project_folder(roots_, id("photo.png"), "x").error(),
            "New folders can only be created inside folders.");
  EXPECT_EQ(create_project_folder(roots_, id(""), "trailing.").error(),
            "Folder name cannot end with a space or period.");
  // PRN is a device name on Windows. The name is refused on other systems too, so that a package
  // can be moved between them.
  EXPECT_EQ(create_project_folder(roots_, id(""), "PRN").error(), "Folder name is reserved by Windows.");
  EXPECT_FALSE(fs::exists(folder() / "trailing."));
}

TEST_F(ProjectItems, RenameChecksAndMoves) {
  write_file(folder() / "b.png", "b");
  open_package();

  // The name is taken, but by the item itself, so this succeeds without a change instead of
  // reporting a conflict.
  auto same = rename_project_item(roots_, id("photo.png"), "photo.png");
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->id, id("photo.png"));

  // A rename does not look for a free number; a taken name is an error. The check has to come
  // before the move, because a plain POSIX rename would silently replace b.png.
  EXPECT_EQ(rename_project_item(roots_, id("photo.png"), "b.png").error(), "An item named 'b.png' already exists.");
  EXPECT_EQ(read_file(folder() / "b.png"), "b");
  EXPECT_EQ(rename_project_item(roots_, id("photo.png"), "").error(), "Name is required.");
  EXPECT_EQ(rename_project_item(roots_, id("photo.png"), "a:b").error(), "Name cannot contain < > : \" / \\ | ? *.");
  // An empty relative path means the package root, which cannot be renamed.
  EXPECT_EQ(rename_project_item(roots_, id(""), "x").error(), "Project item path is empty.");

  auto renamed = rename_project_item(roots_, id("shots"), "Shots of the day");
  ASSERT_TRUE(renamed.has_value()) << renamed.error();
  // children is empty although the folder holds one.png and sub: the reply describes the item
  // itself and does not list its contents.
  EXPECT_EQ(to_json(*renamed), "{\"id\":\"" + id("Shots of the day") +
                                   "\",\"name\":\"Shots of the day\",\"kind\":\"folder\",\"children\":[]}");
  EXPECT_EQ(read_file(folder() / "Shots of the day" / "sub" / "two.png"), "two");
  EXPECT_FALSE(fs::exists(folder() / "shots"));
}

TEST_F(ProjectItems, RenameThatOnlyChangesLetterCaseIsARealRename) {
  open_package();
  auto renamed = rename_project_item(roots_, id("photo.png"), "Photo.png");
  ASSERT_TRUE(renamed.has_value()) << renamed.error();
  EXPECT_EQ(renamed->id, id("Photo.png"));
  EXPECT_EQ(renamed->kind, "image");
  EXPECT_EQ(read_file(folder() / "Photo.png"), "photo-bytes");
  // Holds on a file system that tells letter case apart. On one that does not, photo.png would
  // still be found under its new name.
  EXPECT_FALSE(fs::exists(folder() / "photo.png"));
}

TEST_F(ProjectItems, PackagePartsCannotBeRenamedOrDeleted) {
  // Sets up items that share the name or extension of package parts but lie one level down, to
  // show that protection depends on the place and not on the name alone.
  write_file(folder() / "outputs" / "inputs" / "x.png", "");
  write_file(folder() / "sub" / "notes.zvw", "");
  open_package();
  const std::string refused = "This file or directory is part of the workflow package.";
  // "./outputs" names the same folder as "outputs", so comparing the id's text with the protected
  // names would not be enough; the path has to be normalised first.
  for (const std::string part : {"inputs", "outputs", "Trip.zvw", "./outputs"}) {
    EXPECT_EQ(rename_project_item(roots_, id(part), "other").error(), refused) << part;
    EXPECT_EQ(delete_project_item(roots_, id(part)).error(), refused) << part;
  }
  EXPECT_EQ(delete_project_item(roots_, id("")).error(), "Project item path is empty.");
  EXPECT_TRUE(fs::is_regular_file(document()));

  // The same names one level down are ordinary items.
  EXPECT_TRUE(rename_project_item(roots_, id("outputs/inputs"), "renamed").has_value());
  EXPECT_TRUE(delete_project_item(roots_, id("sub/notes.zvw")).has_value());
}

TEST_F(ProjectItems, DeleteRemovesFilesAndWholeFoldersButNotWhatLinksPointAt) {
  write_file(temp_.path() / "keep" / "precious.txt", "precious");
  // The link sits inside the folder that is deleted as a whole. The deletion must remove the link
  // itself and not descend through it, or precious.txt would be lost.
  fs::create_directory_symlink(temp_.path() / "keep", folder() / "shots" / "link");
  open_package();

  EXPECT_TRUE(delete_project_item(roots_, id("photo.png")).has_value());
  EXPECT_FALSE(fs::exists(folder() / "photo.png"));
  EXPECT_TRUE(delete_project_item(roots_, id("shots")).has_value());
  EXPECT_FALSE(fs::exists(folder() / "shots"));
  EXPECT_EQ(read_file(temp_.path() / "keep" / "precious.txt"), "precious");
  // Deleting something that is already gone is an error, not a silent success.
  EXPECT_EQ(delete_project_item(roots_, id("photo.png")).error(),
            "Project item '" + root() + "/photo.png' does not exist.");
}

TEST_F(ProjectItems, CopiesGetFreeNames) {
  open_package();
  // Pasting into the folder the items come from makes each name taken. photo.png is listed twice
  // around a folder, so its second copy has to go on from photo_2.png to photo_3.png.
  auto copied = copy_project_items(roots_, {id("photo.png"), id("shots"), id("photo.png")}, id(""));
  ASSERT_TRUE(copied.has_value()) << copied.error();
  EXPECT_EQ(to_json(*copied),
            "{\"copied\":[{\"id\":\"" + id("photo_2.png") + "\",\"name\":\"photo_2.png\",\"kind\":\"image\"}," +
                "{\"id\":\"" + id("shots 2") + "\",\"name\":\"shots 2\",\"kind\":\"folder\",\"children\":[]}," +
                "{\"id\":\"" + id("photo_3.png") + "\",\"name\":\"photo_3.png\",\"kind\":\"image\"}]}");
  EXPECT_EQ(read_file(folder() / "photo_2.png"), "photo-bytes");
  EXPECT_EQ(read_file(folder() / "shots 2" / "sub" / "two.png"), "two");

  // A file id as target pastes next to that file.
  auto beside = copy_project_items(roots_, {id("photo.png")}, id("shots/one.png"));
  ASSERT_TRUE(beside.has_value());
  // The name is free in shots, so the copy keeps it without a number.
  EXPECT_EQ(beside->copied[0].id, id("shots/photo.png"));
}

// Items of one name in one paste take, each in its turn, the name that a
// search from the first number gives.
TEST_F(ProjectItems, CopiesOfOneNameTakeTheNextFreeNumbers) {
  struct Case {
    std::string folder;
    std::vector<std::string> existing;  // a trailing '/' makes a folder
    std::vector<std::string> items;
    std::vector<std::string> given;
  };
  // The a.png items are copied from the package root, and the fixture does not provide that file.
  write_file(folder() / "a.png", "a");
  // In folders "shots 2" is free, "shots 3" is taken, so the next copies are "shots 4" and "shots
  // 5". In mixed the numbering is kept per name: photo.png goes on to 3 and 4 while shots takes 2
  // and 3, and a.png, being free, gets no number.
  const std::vector<Case> cases = {
      {"after-taken", {"a.png", "a_2.png"}, {"a.png", "a.png", "a.png"}, {"a_3.png", "a_4.png", "a_5.png"}},
      {"gap-first", {"a.png", "a_3.png"}, {"a.png", "a.png", "a.png"}, {"a_2.png", "a_4.png", "a_5.png"}},
      {"folders", {"shots/", "shots 3/"}, {"shots", "shots", "shots"}, {"shots 2", "shots 4", "shots 5"}},
      {"mixed",
       {"photo.png", "shots/", "photo_2.png"},
       {"photo.png", "shots", "photo.png", "shots", "a.png"},
       {"photo_3.png", "shots 2", "photo_4.png", "shots 3", "a.png"}},
  };
  for (const Case& c : cases) {
    fs::create_directories(folder() / "inputs" / c.folder);
    for (const std::string& name : c.existing) {
      if (name.ends_with('/')) {
        fs::create_directories(folder() / "inputs" / c.folder / name);
      } else {
        write_file(folder() / "inputs" / c.folder / name, "old");
      }
    }
  }
  open_package();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    std::vector<std::string> ids;
    for (const std::string& item : c.items) ids.push_back(id(item));
    auto copied = copy_project_items(roots_, ids, id("inputs/" + c.folder));
    ASSERT_TRUE(copied.has_value()) << copied.error();
    std::vector<std::string> given;
    for (const ProjectTreeNode& node : copied->copied) {
      given.push_back(node.name);
      EXPECT_EQ(node.id, id("inputs/" + c.folder + "/" + node.name));
    }
    EXPECT_EQ(given, c.given);
    for (const std::string& name : c.existing) {
      if (!name.ends_with('/')) {
        EXPECT_EQ(read_file(folder() / "inputs" / c.folder / name), "old");
      }
    }
  }
  // Looks at the last copy of each repeated item, so a copy that got its name but not its content,
  // or a folder copied without its nested files, would show.
  EXPECT_EQ(read_file(folder() / "inputs" / "mixed" / "photo_4.png"), "photo-bytes");
  EXPECT_EQ(read_file(folder() / "inputs" / "mixed" / "shots 3" / "sub" / "two.png"), "two");
}

// However many items of one name a paste takes, each tests about one name:
// the search goes on after the number it gave last.
TEST_F(ProjectItems, ManyCopiesOfOneNameEachTestAboutOneName) {
  open_package();
  // Files and folders number their copies differently, so both are measured.
  for (const std::string item : {"photo.png", "shots"}) {
    SCOPED_TRACE(item);
    constexpr std::size_t count = 100;
    const std::vector<std::string> ids(count, id(item));
    const std::uint64_t before = free_name_candidates_handed_out();
    auto copied = copy_project_items(roots_, ids, id(""));
    const std::uint64_t tested = free_name_candidates_handed_out() - before;
    ASSERT_TRUE(copied.has_value()) << copied.error();
    ASSERT_EQ(copied->copied.size(), count);
    EXPECT_EQ(copied->copied.back().name, item == "shots" ? "shots 101" : "photo_101.png");
    // The copies get numbers 2 to 101. Searching from the start for each would test 2 + 3 + ... +
    // 101 = 5150 names, far above the limit of 200.
    EXPECT_LE(tested, 2 * count);
  }
}

// A copy that succeeds looks for one free name, the one it takes: the name a
// failure would report is looked for only on a failure, and the check that
// the copy stays inside the root needs no name at all.
TEST_F(ProjectItems, ACopyThatSucceedsSearchesOnlyForTheNameItTakes) {
  constexpr int taken = 40;
  // Together with the fixture's own items this takes 40 names of each kind: the plain one and
  // numbers 2 to 40.
  for (int n = 2; n <= taken; ++n) {
    write_file(folder() / ("photo_" + std::to_string(n) + ".png"), "old");
    fs::create_directories(folder() / ("shots " + std::to_string(n)));
  }
  open_package();
  for (const std::string item : {"photo.png", "shots"}) {
    SCOPED_TRACE(item);
    const std::uint64_t before = free_name_candidates_handed_out();
    auto copied = copy_project_items(roots_, {id(item)}, id(""));
    const std::uint64_t tested = free_name_candidates_handed_out() - before;
    ASSERT_TRUE(copied.has_value()) << copied.error();
    EXPECT_EQ(copied->copied[0].name, item == "shots" ? "shots 41" : "photo_41.png");
    // The search tests the plain name, then 2 to 40, then the free 41, which is 41 names. The
    // count is exact on purpose: a second search for the same name would double it to 82.
    EXPECT_EQ(tested, static_cast<std::uint64_t>(taken + 1));
  }
}

// A paste lists its folder for orphaned temporaries once, however many files
// it writes there, and a folder copy each folder it makes once: a listing for
// every file would take a time that grows with the folder, for every file.
TEST_F(ProjectItems, CopiesListEachFolderTheyWriteForOrphansOnce) {
  std::vector<std::string> files;
  for (int n = 0; n < 30; ++n) {
    const std::string name = "file-" + std::to_string(n) + ".png";
    write_file(folder() / "loose" / name, "f");
    write_file(folder() / "shots" / name, "s");
    write_file(folder() / "shots" / "sub" / name, "t");
    files.push_back(id("loose/" + name));
  }
  open_package();
  struct Case {
    std::vector<std::string> ids;
    std::uint64_t sweeps;
  };
  // Loose files and a folder in one paste, so the listing of the paste folder and those of the
  // copied folders add up.
  std::vector<std::string> mixed = files;
  mixed.push_back(id("shots"));
  // Copying shots alone writes no file directly into inputs, so inputs is not listed: 2 and not 3.
  // The mixed paste needs all three. The cases share one target and run in order, so the third
  // meets the names left by the first two.
  const std::vector<Case> cases = {
      {files, 1},          // the paste folder
      {{id("shots")}, 2},  // the copy of shots and of its sub
      {mixed, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids.size());
    const std::uint64_t before = platform::temporary_sweeps_run();
    auto copied = copy_project_items(roots_, c.ids, id("inputs"));
    ASSERT_TRUE(copied.has_value()) << copied.error();
    EXPECT_EQ(platform::temporary_sweeps_run() - before, c.sweeps);
  }
  // sub holds two.png and the 30 files added above. "shots 2" and file-29_2.png come from the
  // third case, whose plain names were already taken.
  EXPECT_EQ(entries_of(folder() / "inputs" / "shots 2" / "sub").size(), 31u);
  EXPECT_EQ(read_file(folder() / "inputs" / "file-29_2.png"), "f");
}

// A link holding an item's name in the paste folder, wherever it leads, is
// never where the copy goes: the copy takes a free name inside the root, and
// what the link leads to is left alone.
TEST_F(ProjectItems, ALinkHoldingTheNameInThePasteFolderDoesNotStopTheCopy) {
  write_file(temp_.path() / "elsewhere" / "photo.png", "theirs");
  // Both names in the paste folder are held by links that lead elsewhere. The search must count
  // the link itself as taking the name; opening or creating through it would write into the linked
  // place.
  fs::create_symlink(temp_.path() / "elsewhere" / "photo.png", folder() / "inputs" / "photo.png");
  fs::create_directory_symlink(temp_.path() / "elsewhere", folder() / "inputs" / "shots");
  open_package();
  auto copied = copy_project_items(roots_, {id("photo.png"), id("shots")}, id("inputs"));
  ASSERT_TRUE(copied.has_value()) << copied.error();
  ASSERT_EQ(copied->copied.size(), 2u);
  EXPECT_EQ(copied->copied[0].id, id("inputs/photo_2.png"));
  EXPECT_EQ(copied->copied[1].id, id("inputs/shots 2"));
  EXPECT_EQ(read_file(folder() / "inputs" / "photo_2.png"), "photo-bytes");
  EXPECT_EQ(read_file(folder() / "inputs" / "shots 2" / "one.png"), "one");
  // one.png would show up here if the folder copy had gone through the shots link.
  EXPECT_EQ(entries_of(temp_.path() / "elsewhere"), std::vector<std::string>{"photo.png"});
  EXPECT_EQ(read_file(temp_.path() / "elsewhere" / "photo.png"), "theirs");
}

TEST_F(ProjectItems, CopyKeepsPermissionBitsAndModificationTime) {
  fs::permissions(folder() / "photo.png", fs::perms::owner_read | fs::perms::group_read);
  // Two days back, so a copy that simply got the current time cannot match by chance.
  const auto time = fs::last_write_time(folder() / "photo.png") - std::chrono::hours(48);
  fs::last_write_time(folder() / "photo.png", time);
  open_package();
  ASSERT_TRUE(copy_project_items(roots_, {id("photo.png")}, id("inputs")).has_value());
  EXPECT_EQ(fs::status(folder() / "inputs" / "photo.png").permissions(), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(fs::last_write_time(folder() / "inputs" / "photo.png"), time);
}

TEST_F(ProjectItems, CopyingAFolderIntoItselfIsRefused) {
  open_package();
  // The last target is a file, which stands for its folder shots/sub. The check therefore has to
  // look at the folder the paste ends in, not at the id as given. Without it the copy would keep
  // finding its own output.
  for (const std::string target : {"shots", "shots/sub", "shots/sub/two.png"}) {
    auto refused = copy_project_items(roots_, {id("shots")}, id(target));
    ASSERT_FALSE(refused.has_value()) << target;
    EXPECT_EQ(refused.error(), "Cannot copy a folder into itself or one of its children.");
  }
  // The refusal comes before a folder is made, so nothing is left inside the source.
  EXPECT_EQ(entries_of(folder() / "shots" / "sub"), std::vector<std::string>{"two.png"});
}

TEST_F(ProjectItems, FolderCopiesLeaveOutHiddenToolFoldersLinksAndSpecialFiles) {
  const auto shots = folder() / "shots";
  // Names starting with a dot are left out at both depths, and so are node_modules and target.
  // Dist is copied, so its capitalised name does not count as a tool folder.
  for (const std::string name : {".git/HEAD", "node_modules/m.js", ".cache/c", ".env", "sub/.hidden", "Dist/d.js",
                                 "sub/target/t"}) {
    write_file(shots / name, "x");
  }
  write_file(temp_.path() / "elsewhere" / "e.png", "e");
  fs::create_directory_symlink(temp_.path() / "elsewhere", shots / "linked-folder");
  // This link leads to an ordinary file inside the same folder and is left out all the same: a
  // folder copy does not follow links, wherever they lead.
  fs::create_symlink(shots / "one.png", shots / "linked-file.png");
  make_fifo(shots / "sub" / "pipe");
  open_package();

  auto copied = copy_project_items(roots_, {id("shots")}, id("inputs"));
  ASSERT_TRUE(copied.has_value()) << copied.error();
  const auto copy = folder() / "inputs" / "shots";
  EXPECT_EQ(entries_of(copy), (std::vector<std::string>{"Dist", "one.png", "sub"}));
  EXPECT_EQ(entries_of(copy / "sub"), std::vector<std::string>{"two.png"});
  EXPECT_EQ(read_file(copy / "Dist" / "d.js"), "x");
}

TEST_F(ProjectItems, ASpecialFileIsNeverReadByACopy) {
  make_fifo(folder() / "pipe.png");
  open_package();
  // Inside a copied folder a FIFO is skipped, but one chosen by itself is an error, as there is
  // nothing else to copy. Opening it to read could block for want of a writer.
  auto refused = copy_project_items(roots_, {id("pipe.png")}, id("inputs"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Project item cannot be copied.");
  EXPECT_TRUE(fs::is_empty(folder() / "inputs"));
}

TEST_F(ProjectItems, CopyStopsAtTheFirstBadEntryAndKeepsEarlierCopies) {
  open_package();
  EXPECT_EQ(copy_project_items(roots_, {}, id("")).error(), "No project items were selected for copy.");
  // Items are handled in turn without undoing earlier ones, so photo.png stays although the call
  // as a whole reports an error.
  auto partial = copy_project_items(roots_, {id("photo.png"), id("missing.png")}, id("inputs"));
  ASSERT_FALSE(partial.has_value());
  EXPECT_EQ(partial.error(), "Project item '" + root() + "/missing.png' does not exist.");
  EXPECT_EQ(read_file(folder() / "inputs" / "photo.png"), "photo-bytes");
}

TEST_F(ProjectItems, CopiesFromAnotherOpenedWorkflowCarryThisWorkflowsRoot) {
  const auto other = temp_.path() / "Other";
  fs::create_directories(other / "inputs");
  fs::create_directories(other / "outputs");
  write_file(other / "Other.zvw", "{}");
  write_file(other / "outputs" / "result.mp4", "video");
  open_package();
  // Opens the second workflow through the same roots_, so both packages are known when the copy
  // names one as source and the other as target.
  ASSERT_TRUE(get_workflow_tree(roots_, (other / "Other.zvw").string()).has_value());

  // Written out by hand, since id() builds ids for this package's root: the word project, the root
  // folder and the path inside it, parted by bars.
  const std::string source = "project|" + other.string() + "|outputs/result.mp4";
  auto copied = copy_project_items(roots_, {source}, id("inputs"));
  ASSERT_TRUE(copied.has_value()) << copied.error();
  // The reply's id must carry the root of the target package. Keeping the source's root would name
  // a file that does not exist there.
  EXPECT_EQ(copied->copied[0].id, id("inputs/result.mp4"));
  EXPECT_EQ(copied->copied[0].kind, "video");
}

TEST_F(ProjectItems, AFailedFileCopyLeavesNoFileUnderARealName) {
  write_file(folder() / "big.bin", std::string(64 * 1024, 'b'));
  open_package();
  const std::string answer = test::run_with_file_size_limit(4096, [&] {
    auto copied = copy_project_items(roots_, {id("big.bin")}, id("inputs"));
    return copied ? std::string("copied") : copied.error();
  });
  EXPECT_EQ(answer, "Failed to copy '" + root() + "/big.bin' to '" + root() +
                        "/inputs/big.bin': File too large (os error 27)");
  // is_empty counts hidden entries too, so a leftover temporary would fail the test. The message
  // is built only on failure, when the folder has an entry, so front() is not called on an empty
  // list.
  EXPECT_TRUE(fs::is_empty(folder() / "inputs")) << entries_of(folder() / "inputs").front();
}

TEST_F(ProjectItems, AFailedFolderCopyKeepsOnlyCompleteFiles) {
  write_file(folder() / "shots" / "big.bin", std::string(64 * 1024, 'b'));
  open_package();
  const std::string answer = test::run_with_file_size_limit(4096, [&] {
    auto copied = copy_project_items(roots_, {id("shots")}, id("inputs"));
    return copied ? std::string("copied") : copied.error();
  });
  // The message names the file that failed inside the folder, not the folder that was chosen.
  EXPECT_EQ(answer, "Failed to copy '" + root() + "/shots/big.bin' to '" + root() +
                        "/inputs/shots/big.bin': File too large (os error 27)");
  // The order in which a directory is read is not fixed, so one.png and sub may or may not have
  // been copied before big.bin failed. The loop checks whatever is there instead of expecting a
  // set list.
  for (const auto& entry : fs::recursive_directory_iterator(folder() / "inputs")) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with(".")) << entry.path();  // no temporary left
    EXPECT_NE(name, "big.bin");
    if (entry.is_regular_file()) {
      // Taking the path relative to inputs gives the place of the original: inputs/shots/one.png
      // is compared with shots/one.png.
      EXPECT_EQ(read_file(entry.path()), read_file(folder() / fs::relative(entry.path(), folder() / "inputs")));
    }
  }
}

TEST_F(ProjectItems, RevealHandsTheFileManagerTheItemsUri) {
  write_file(folder() / "with space.png", "");
  fs::create_symlink(folder() / "photo.png", folder() / "alias.png");
  open_package();
  // Has to exist before the first reveal, since it collects the requests that are compared below.
  test::OpenerRecorder recorder;
  const auto root_revealed = reveal_project_item(roots_, id(""));
  const auto file_revealed = reveal_project_item(roots_, id("with space.png"));
  const auto link_revealed = reveal_project_item(roots_, id("alias.png"));
  const auto refused = reveal_project_item(roots_, id("none.png"));

  EXPECT_TRUE(root_revealed && file_revealed && link_revealed);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Project item '" + root() + "/none.png' does not exist.");
  // Three entries for four calls: the missing item is refused before the file manager is asked.
  // The link alias.png is revealed as photo.png, the file it leads to.
  EXPECT_EQ(recorder.entries(),
            (std::vector<std::string>{"reveal " + platform::file_uri(folder()),
                                      "reveal " + platform::file_uri(folder() / "with space.png"),
                                      "reveal " + platform::file_uri(folder() / "photo.png")}));
  // The list above uses file_uri on both sides and would miss a fault in it, so the encoded space
  // is checked on its own.
  EXPECT_NE(recorder.entries()[1].find("with%20space.png"), std::string::npos);
}

}  // namespace
}  // namespace zuvi::projects
