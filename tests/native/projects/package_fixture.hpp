#pragma once

// A workflow package on disk (Trip/Trip.zvw with inputs and outputs) and the
// ids the tree gives its items.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "projects/project_tree.hpp"
#include "projects/workflow_file_roots.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder() / "inputs");
    std::filesystem::create_directories(folder() / "outputs");
    write_file(document(), "{}");
  }

  [[nodiscard]] std::filesystem::path folder() const { return temp_.path() / "Trip"; }
  [[nodiscard]] std::filesystem::path document() const { return folder() / "Trip.zvw"; }
  [[nodiscard]] std::string root() const { return folder().string(); }
  [[nodiscard]] std::string id(const std::string& relative) const { return "project|" + root() + "|" + relative; }

  // Lists the tree, which opens the folder to the item commands.
  void open_package() {
    auto tree = projects::get_workflow_tree(roots_, document().string());
    ASSERT_TRUE(tree.has_value()) << tree.error();
  }

  static void make_fifo(const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }

  TempDir temp_;
  projects::WorkflowFileRoots roots_;
};

}  // namespace zuvi::test
