// Which rule a write to a path the user chose follows for a link there:
// written through outside, replaced inside a workflow folder or one of the
// application's own folders, where the application writes files itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_helpers/atomic_write.hpp"
#include "host/test_home.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using platform::FinalLink;

TEST(ChosenPath, ALinkIsWrittenThroughOnlyOutsideWorkflowsAndTheAppsOwnFolders) {
  TestHome home;
  const fs::path flows = home.home / "flows";
  // A workflow folder is one the studio opens: its document beside the
  // `inputs` and `outputs` folders.
  const auto make_workflow = [](const fs::path& folder, const std::string& document) {
    fs::create_directories(folder / "inputs");
    fs::create_directories(folder / "outputs");
    write_file(folder / document, "{}");
  };
  make_workflow(flows / "Trip", "Trip.zvw");
  make_workflow(flows / ".runtime" / "Draft", "Draft.zvw");
  // A workflow folder whose name is not its document's: the studio opens it
  // all the same.
  make_workflow(home.home / "Notes", "Other.zvw");
  // Names that only look like a workflow document.
  make_workflow(home.home / "Lookalike", ".zvw");
  write_file(home.home / "Lookalike" / "Trip.zvwx", "");
  // A document alone, which the studio does not open as a workflow.
  write_file(home.home / "Loose" / "Loose.zvw", "{}");
  fs::create_directories(home.outside);
  fs::create_directory_symlink(home.config, home.outside / "config-link");
  fs::create_directory_symlink(flows / "Trip" / "outputs", home.outside / "outputs-link");

  struct Case {
    fs::path target;
    FinalLink rule;
  };
  const std::vector<Case> cases = {
      {home.home / "Documents" / "layout.zuvilayout", FinalLink::write_through},
      {home.outside / "a.json", FinalLink::write_through},
      {home.home / "Notes" / "a.txt", FinalLink::replace},
      {home.home / "Lookalike" / "a.txt", FinalLink::write_through},
      {home.home / "Loose" / "a.txt", FinalLink::write_through},
      {flows / "a.txt", FinalLink::write_through},
      {flows / "Trip" / "notes.txt", FinalLink::replace},
      {flows / "Trip" / "outputs" / "deep" / "er" / "a.txt", FinalLink::replace},
      {flows / ".runtime" / "Draft" / "outputs" / "a.txt", FinalLink::replace},
      {flows / "Trip" / "x" / ".." / "a.txt", FinalLink::replace},
      {home.config / "studio.zuvi.desktop" / "layout.json", FinalLink::replace},
      {home.data / "studio.zuvi.desktop" / "tools" / "a.bin", FinalLink::replace},
      {home.cache / "studio.zuvi.desktop" / "cloud-media" / "a.png", FinalLink::replace},
      {home.config / "other-app" / "a.json", FinalLink::write_through},
      // The same folder reached through a link to a folder above it.
      {home.outside / "config-link" / "studio.zuvi.desktop" / "layout.json", FinalLink::replace},
      // A workflow's folder reached through a link, below folders not made
      // yet: they are asked about where they will be made.
      {home.outside / "outputs-link" / "not" / "yet" / "a.txt", FinalLink::replace},
      {home.outside / "not" / "yet" / "a.txt", FinalLink::write_through},
  };
  fs::create_directories(home.config / "studio.zuvi.desktop");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.string());
    EXPECT_EQ(file_helpers::final_link_for_chosen_path(c.target), c.rule);
  }
}

}  // namespace
}  // namespace zuvi::test
