// A process killed in the middle of a staged write (the session file, a text
// file, an import, a copy) must not leave a temporary file beside the target
// for ever: the next write of the same target removes what it left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "file_helpers/atomic_write.hpp"
#include "package_fixture.hpp"
#include "platform/files.hpp"
#include "projects/project_import.hpp"
#include "projects/project_items.hpp"
#include "projects/staged_file.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::projects {
namespace {

namespace fs = std::filesystem;
using platform::StagingStep;
using test::entries_of;
using test::read_file;
using test::write_file;

enum class Write { replace, free_name, exact };

// One staged write of `content` into `folder`, the way each command makes it.
bool write(Write kind, const fs::path& folder, const std::string& content) {
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
  switch (kind) {
    case Write::replace: return file_helpers::write_file_atomically(folder / "session.json", content).has_value();
    case Write::free_name: return stage_under_free_name(folder, "clip.mp4", platform::bytes_of(bytes)).has_value();
    case Write::exact: return stage_at(folder / "shot.png", platform::bytes_of(bytes)).has_value();
  }
  return false;
}

StagingStep kill_step = StagingStep::created;

// Runs `write` in a child that SIGKILLs itself at `step` of its staged
// write; answers its wait status.
int killed_at(bool unnamed, StagingStep step, const std::function<void()>& write) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    platform::set_unnamed_staging_enabled(unnamed);
    kill_step = step;
    platform::set_staging_observer([](StagingStep seen, const fs::path&) {
      if (seen == kill_step) ::raise(SIGKILL);
    });
    write();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

int write_killed_at(Write kind, const fs::path& folder, bool unnamed, StagingStep step) {
  return killed_at(unnamed, step, [&] { write(kind, folder, std::string(1 << 20, 'k')); });
}

struct Case {
  const char* name;
  Write kind;
  bool unnamed;
  StagingStep step;
  bool leaves_orphan;  // what the killed write leaves before the next one
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

class OrphanedTemporaries : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override { platform::set_unnamed_staging_enabled(true); }
  test::TempDir dir_;
};

TEST_P(OrphanedTemporaries, AreGoneAfterTheNextWriteOfTheSameTarget) {
  const Case& c = GetParam();
  if (c.kind == Write::replace) test::write_file(dir_ / "session.json", "old");
  const std::vector<std::string> before = entries_of(dir_.path());

  const int status = write_killed_at(c.kind, dir_.path(), c.unnamed, c.step);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  EXPECT_EQ(entries_of(dir_.path()).size(), before.size() + (c.leaves_orphan ? 1 : 0));

  platform::set_unnamed_staging_enabled(c.unnamed);
  ASSERT_TRUE(write(c.kind, dir_.path(), "next"));

  const char* target = c.kind == Write::replace ? "session.json" : c.kind == Write::free_name ? "clip.mp4" : "shot.png";
  EXPECT_EQ(entries_of(dir_.path()), std::vector<std::string>{target});
  EXPECT_EQ(read_file(dir_ / target), "next");
}

INSTANTIATE_TEST_SUITE_P(
    Writes, OrphanedTemporaries,
    ::testing::Values(
        // An unnamed file vanishes with its process; only the instant between
        // naming it and replacing the target leaves a name behind.
        Case{"ReplaceUnnamedWhileWriting", Write::replace, true, StagingStep::created, false},
        Case{"ReplaceUnnamedBeforeTheMove", Write::replace, true, StagingStep::named, true},
        Case{"FreeNameUnnamedWhileWriting", Write::free_name, true, StagingStep::created, false},
        Case{"ExactUnnamedWhileWriting", Write::exact, true, StagingStep::created, false},
        // Without unnamed files every staged write has a name from the start.
        Case{"ReplaceNamed", Write::replace, false, StagingStep::named, true},
        Case{"FreeNameNamed", Write::free_name, false, StagingStep::named, true},
        Case{"ExactNamed", Write::exact, false, StagingStep::named, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// An import or a paste lists its folder for orphans once, not once for
// every file it writes there, so that one listing removes what killed writes
// of every target left, not only of the name it writes first.
class OrphansOfManyTargets : public test::PackageTest {};

TEST_F(OrphansOfManyTargets, GoWithTheNextImportOrPasteIntoTheirFolder) {
  write_file(folder() / "photo.png", "photo");
  open_package();
  for (const std::string command : {"import", "paste"}) {
    SCOPED_TRACE(command);
    const fs::path into = folder() / "inputs" / command;
    fs::create_directories(into);
    for (const std::string target : {"a.png", "b.mov", "notes.txt"}) {
      const int status = killed_at(false, StagingStep::named, [&] {
        const std::string content(1 << 16, 'k');
        const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
        (void)stage_at(into / target, platform::bytes_of(bytes));
      });
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    }
    ASSERT_EQ(entries_of(into).size(), 3u);

    const std::string target_id = id("inputs/" + command);
    if (command == "import") {
      const std::string content = "photo";
      const std::vector<ProjectImportFileInput> files = {
          {"photo.png", std::nullopt, std::vector<std::uint8_t>(content.begin(), content.end())}};
      auto imported = import_files_into_folder(roots_, files, target_id);
      ASSERT_TRUE(imported.has_value()) << imported.error();
    } else {
      auto pasted = copy_project_items(roots_, {id("photo.png")}, target_id);
      ASSERT_TRUE(pasted.has_value()) << pasted.error();
    }
    EXPECT_EQ(entries_of(into), std::vector<std::string>{"photo.png"});
    EXPECT_EQ(read_file(into / "photo.png"), "photo");
  }
}

}  // namespace
}  // namespace zuvi::projects
