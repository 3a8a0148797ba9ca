/*
 * Lists real package folders as project trees and checks the order, limits, skipped names, kinds,
 * ids and error texts of the nodes. Most tests add entries to the package that the fixture
 * provides, take the tree through list(), and walk down it one level at a time with find and
 * names_of. The fixture's roots_ is shared state: a successful listing adds the folder to it, a
 * refused one leaves it alone, and snapshot() reads it back.
 */
#include "projects/project_tree.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "package_fixture.hpp"
#include "platform/files.hpp"
#include "projects/project_replies.hpp"
#include "projects/scoped_path.hpp"

namespace zuvi::projects {
namespace {

using test::write_file;

std::vector<std::string> names_of(const std::vector<ProjectTreeNode>& nodes) {
  std::vector<std::string> names;
  for (const ProjectTreeNode& node : nodes) names.push_back(node.name);
  return names;
}

// Searches one level only. The result points into the vector passed in, so the tree must outlive
// it, and it is null when no node has that name.
const ProjectTreeNode* find(const std::vector<ProjectTreeNode>& nodes, const std::string& name) {
  for (const ProjectTreeNode& node : nodes) {
    if (node.name == name) return &node;
  }
  return nullptr;
}

class ProjectTree : public test::PackageTest {
 protected:
  // A gtest ASSERT returns without a value, so it cannot be used in a function that returns a
  // tree. After a failed listing the test therefore goes on with an empty one, where lookups by
  // name find nothing.
  WorkflowTree list() {
    auto tree = get_workflow_tree(roots_, document().string());
    EXPECT_TRUE(tree.has_value()) << tree.error();
    return tree ? std::move(*tree) : WorkflowTree{};
  }
};

TEST_F(ProjectTree, AFreshPackageListsItsFoldersThenItsDocument) {
  const WorkflowTree tree = list();
  EXPECT_EQ(tree.root, root());
  EXPECT_EQ(tree.project_name, "Trip");
  ASSERT_EQ(tree.items.size(), 3U);
  EXPECT_EQ(to_json(tree),
            "{\"root\":\"" + root() + "\",\"projectName\":\"Trip\",\"items\":[" +
                "{\"id\":\"" + id("inputs") + "\",\"name\":\"inputs\",\"kind\":\"folder\",\"children\":[]}," +
                "{\"id\":\"" + id("outputs") + "\",\"name\":\"outputs\",\"kind\":\"folder\",\"children\":[]}," +
                "{\"id\":\"" + id("Trip.zvw") + "\",\"name\":\"Trip.zvw\",\"kind\":\"workflow\"}]}");
}

TEST_F(ProjectTree, SortsFoldersFirstThenByCodePoint) {
  for (const std::string name : {"a.png", "B.png", "img10.png", "img2.png", "Z", "_", "\u00e9.png", "b"}) {
    write_file(folder() / "outputs" / name, "");
  }
  std::filesystem::create_directory(folder() / "outputs" / "zeta");
  std::filesystem::create_directory(folder() / "outputs" / "Alpha");
  const WorkflowTree tree = list();
  const ProjectTreeNode* outputs = find(tree.items, "outputs");
  ASSERT_NE(outputs, nullptr);
  EXPECT_EQ(names_of(*outputs->children),
            (std::vector<std::string>{"Alpha", "zeta", "B.png", "Z", "_", "a.png", "b", "img10.png", "img2.png",
                                      "\u00e9.png"}));
  EXPECT_EQ((*outputs->children)[2].id, id("outputs/B.png"));
  EXPECT_FALSE((*outputs->children)[2].children.has_value());
}

// The folder holds 603 entries, 3 folders and 600 files. Sorting comes before the cut, so the
// folders take indexes 0 to 2 and 497 files fill the rest, ending with f496.png at index 499.
TEST_F(ProjectTree, KeepsTheFirst500EntriesOfAFolder) {
  const auto crowded = folder() / "inputs" / "crowded";
  for (const std::string name : {"c", "a", "b"}) std::filesystem::create_directories(crowded / name / "inner");
  for (int n = 0; n < 600; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.png", n);
    write_file(crowded / name, "");
  }
  const WorkflowTree tree = list();
  const ProjectTreeNode* node = find(*find(tree.items, "inputs")->children, "crowded");
  ASSERT_NE(node, nullptr);
  const auto& children = *node->children;
  ASSERT_EQ(children.size(), 500U);
  EXPECT_EQ(children[0].name, "a");
  EXPECT_EQ(children[2].name, "c");
  // Folders are kept whole and still descended.
  EXPECT_EQ(children[0].children->size(), 1U);
  EXPECT_EQ(children[3].name, "f000.png");
  EXPECT_EQ(children[499].name, "f496.png");
}

// Entries directly in the package are level 1, so a, b, c, d and e are levels 1 to 5. The listing
// names e with an empty children list, although f is inside it on disk.
TEST_F(ProjectTree, StopsAtTheFifthLevel) {
  std::filesystem::create_directories(folder() / "a" / "b" / "c" / "d" / "e" / "f" / "g");
  write_file(folder() / "a" / "b" / "c" / "d" / "deep.txt", "");
  const WorkflowTree tree = list();
  const ProjectTreeNode* node = find(tree.items, "a");
  for (const std::string name : {"b", "c", "d"}) {
    ASSERT_NE(node, nullptr);
    node = find(*node->children, name);
  }
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(names_of(*node->children), (std::vector<std::string>{"e", "deep.txt"}));
  const ProjectTreeNode* e = find(*node->children, "e");
  ASSERT_TRUE(e->children.has_value());
  EXPECT_TRUE(e->children->empty());
  EXPECT_EQ(e->id, id("a/b/c/d/e"));
}

// Skipping also applies below the top level: outputs/sub shows as empty because its entries are
// left out. Names match exactly and with case, so Dist and node_modules2 stay. Links are dropped
// whether they lead outside or to the document itself.
TEST_F(ProjectTree, LeavesOutDotNamesToolFoldersAndLinks) {
  for (const std::string name : {".git", "dist", "target", ".cache", "node_modules", "dist-electron", ".env"}) {
    std::filesystem::create_directories(folder() / name);
  }
  std::filesystem::create_directories(folder() / "outputs" / ".zuvi" / "metadata" / "outputs");
  std::filesystem::create_directories(folder() / "outputs" / "sub" / "node_modules");
  write_file(folder() / "outputs" / "sub" / ".hidden.png", "");
  for (const std::string name : {"Dist", "Target", "node_modules2"}) std::filesystem::create_directories(folder() / name);
  write_file(temp_.path() / "elsewhere" / "secret.png", "");
  std::filesystem::create_directory_symlink(temp_.path() / "elsewhere", folder() / "linked");
  std::filesystem::create_symlink(folder() / "Trip.zvw", folder() / "alias.zvw");
  make_fifo(folder() / "pipe.txt");  // listed by name and never opened

  const WorkflowTree tree = list();
  EXPECT_EQ(names_of(tree.items),
            (std::vector<std::string>{"Dist", "Target", "inputs", "node_modules2", "outputs", "Trip.zvw", "pipe.txt"}));
  const ProjectTreeNode* outputs = find(tree.items, "outputs");
  EXPECT_EQ(names_of(*outputs->children), std::vector<std::string>{"sub"});
  EXPECT_TRUE(find(*outputs->children, "sub")->children->empty());
}

// The dot rule applies to entries found below the package, not to folders on the way to it, so
// .runtime does not hide Draft.
TEST_F(ProjectTree, ADraftInsideADotFolderIsListed) {
  const auto draft = temp_.path() / ".runtime" / "Draft";
  std::filesystem::create_directories(draft / "inputs");
  std::filesystem::create_directories(draft / "outputs");
  write_file(draft / "Draft.zvw", "{}");
  auto tree = get_workflow_tree(roots_, (draft / "Draft.zvw").string());
  ASSERT_TRUE(tree.has_value()) << tree.error();
  EXPECT_EQ(names_of(tree->items), (std::vector<std::string>{"inputs", "outputs", "Draft.zvw"}));
}

// A folder named exports, in upper or lower case, anywhere above a file overrides the kind its
// extension would give. The file's own name does not count, so exports.png stays an image.
TEST_F(ProjectTree, ExportKindBelowAnExportsFolder) {
  write_file(folder() / "outputs" / "exports" / "render.mp4", "");
  write_file(folder() / "Exports" / "clip.PNG", "");
  write_file(folder() / "exports.png", "");
  const WorkflowTree tree = list();
  EXPECT_EQ(find(tree.items, "exports.png")->kind, "image");
  const ProjectTreeNode* exports = find(*find(tree.items, "outputs")->children, "exports");
  EXPECT_EQ(exports->kind, "folder");
  EXPECT_EQ((*exports->children)[0].kind, "export");
  EXPECT_EQ((*find(tree.items, "Exports")->children)[0].kind, "export");

  EXPECT_EQ(project_file_kind("/w/outputs/exports/a.mp4"), "export");
  EXPECT_EQ(project_file_kind("/flows/EXPORTS/w/a.png"), "export");
  EXPECT_EQ(project_file_kind("/w/exports.png"), "image");
}

TEST_F(ProjectTree, RegistersTheCanonicalFolderOnlyAfterASuccessfulListing) {
  EXPECT_TRUE(roots_.snapshot().empty());
  // remove() deletes a folder only when it is empty, as outputs is in a fresh package. Without
  // outputs the package is incomplete.
  std::filesystem::remove(folder() / "outputs");
  auto refused = get_workflow_tree(roots_, document().string());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Missing workflow package files or directories.");
  EXPECT_TRUE(roots_.snapshot().empty());

  std::filesystem::create_directory(folder() / "outputs");
  // Two spellings of one folder leave one member; each reply keeps its own root text.
  auto first = get_workflow_tree(roots_, document().string());
  const std::string spelled = temp_.path().string() + "/./Trip";
  // The document is named here without .zvw and after a doubled slash. The reply's root drops the
  // doubled slash but keeps "/./", while the registered entry is the canonical folder.
  auto second = get_workflow_tree(roots_, spelled + "//Trip");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->root, spelled);
  EXPECT_EQ(second->items[0].id, "project|" + spelled + "|inputs");
  EXPECT_EQ(roots_.snapshot(), std::set<std::string>{root()});
}

TEST_F(ProjectTree, AFolderThatCannotBeReadFailsTheListing) {
  // Tests run as root, where every folder is readable: a folder that is gone
  // by the time it is read stands in for one that cannot be opened.
  auto listed = list_project_tree(root(), root() + "/gone", 1);
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error(), "Failed to read '" + root() + "/gone': No such file or directory (os error 2)");
  // Level 5 is the depth limit, so even a folder that is gone gives an empty list, where level 1
  // reports the read error.
  auto deep = list_project_tree(root(), root() + "/gone", 5);
  ASSERT_TRUE(deep.has_value());
  EXPECT_TRUE(deep->empty());
}

// An id is split at the first bar after its prefix. With the root /t/a|b, the id project|/t/a|b|x
// would come apart as root /t/a and relative b|x, so even a complete package is refused here.
TEST_F(ProjectTree, RefusesAWorkflowFolderWhosePathHoldsABar) {
  const auto barred = temp_.path() / "a|b";
  std::filesystem::create_directories(barred / "inputs");
  std::filesystem::create_directories(barred / "outputs");
  write_file(barred / "a.zvw", "{}");
  auto tree = get_workflow_tree(roots_, (barred / "a.zvw").string());
  ASSERT_FALSE(tree.has_value());
  EXPECT_EQ(tree.error(), "Workflow folder '" + barred.string() +
                              "' cannot be opened as a project because its path contains '|'.");
  EXPECT_TRUE(roots_.snapshot().empty());
}

TEST_F(ProjectTree, WorkflowPathErrorsComeFromTheResolver) {
  EXPECT_EQ(get_workflow_tree(roots_, "").error(), "Workflow path is empty.");
  EXPECT_EQ(get_workflow_tree(roots_, "Trip.zvw").error(), "Workflow reference path must be absolute.");
  EXPECT_EQ(get_workflow_tree(roots_, root() + "/Trip").value().project_name, "Trip");
}

TEST_F(ProjectTree, ItemInfoOfFoldersFilesAndUndisplayableNames) {
  std::filesystem::create_directories(folder() / "full" / "x");
  write_file(folder() / std::string("bad\xff.png"), "");
  auto node = project_item_info(root(), root() + "/full");
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(to_json(*node), "{\"id\":\"" + id("full") + "\",\"name\":\"full\",\"kind\":\"folder\",\"children\":[]}");
  // The byte 0xFF never occurs in UTF-8, so the name falls back to a fixed text and the id carries
  // U+FFFD (bytes EF BF BD) instead. The kind still follows the ending.
  auto odd = project_item_info(root(), root() + "/bad\xff.png");
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(odd->name, "Project Item");
  EXPECT_EQ(odd->kind, "image");
  EXPECT_EQ(odd->id, id("bad\xEF\xBF\xBD.png"));
  EXPECT_EQ(project_item_info(root(), root() + "/none").error(),
            "Failed to inspect '" + root() + "/none': No such file or directory (os error 2)");
}

TEST(IsSkippedProjectName, ExactNamesAndTheDotPrefix) {
  for (const std::string path : {"/w/.git", "/w/dist", "/w/target", "/w/.cache", "/w/node_modules", "/w/dist-electron",
                                 "/w/.env", "/w/.zuvi", ".x"}) {
    EXPECT_TRUE(is_skipped_project_name(path)) << path;
  }
  // Only the last component decides. "/" and the empty text have none, and ".." is not skipped
  // despite its leading dot.
  for (const std::string path : {"/w/Dist", "/w/Target", "/w/node_modules2", "/", "", "/w/a.png", "/w/.."}) {
    EXPECT_FALSE(is_skipped_project_name(path)) << path;
  }
}

}  // namespace
}  // namespace zuvi::projects
