// Times, for N files, one import of N files that all carry one name, one of
// N files with distinct names, and one paste of the N files of a folder into
// that same folder (so that it ends with 2N), each into a fresh workflow
// folder, as the Files panel imports files dragged in from the desktop
// (copied from their source paths) and pastes copied ones. Prints the three
// times and the ratio of the same-named import to the distinct one. Rounds
// alternate between the three so that all see the same load; the best of
// each is kept.
//
//   zuvi_import_names_bench <empty work folder> <count> [rounds]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "projects/project_import.hpp"
#include "projects/project_items.hpp"
#include "projects/project_tree.hpp"
#include "projects/workflow_file_roots.hpp"

namespace {

namespace fs = std::filesystem;
using zuvi::CommandResult;
using zuvi::projects::ProjectImportFileInput;

// `count` small files of distinct content named "<prefix><n>.png", synced.
std::vector<std::string> make_files(const fs::path& folder, const std::string& prefix, int count) {
  fs::create_directories(folder);
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) {
    const fs::path path = folder / (prefix + std::to_string(n) + ".png");
    std::ofstream(path, std::ios::binary) << std::string(1024, 'p') << n;
    paths.push_back(path.string());
  }
  // On the disk before any timing, as files dragged in from the desktop are:
  // their write-back would otherwise run into the timed writes.
  ::sync();
  return paths;
}

// A new workflow package in `folder` (its inputs made first by `fill_inputs`),
// listed so that its folder is open to the commands; answers the id prefix of
// its items.
template <class Fill>
CommandResult<std::string> open_package(zuvi::projects::WorkflowFileRoots& roots, const fs::path& folder,
                                        const Fill& fill_inputs) {
  fs::create_directories(folder / "inputs");
  fs::create_directories(folder / "outputs");
  fill_inputs(folder / "inputs");
  std::ofstream(folder / "Bench.zvw") << "{}";
  auto tree = zuvi::projects::get_workflow_tree(roots, (folder / "Bench.zvw").string());
  if (!tree) return std::unexpected(tree.error());
  return "project|" + fs::canonical(folder).string() + "|";
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

CommandResult<double> import_seconds(const fs::path& folder, const std::vector<ProjectImportFileInput>& files) {
  zuvi::projects::WorkflowFileRoots roots;
  auto ids = open_package(roots, folder, [](const fs::path&) {});
  if (!ids) return std::unexpected(ids.error());
  const auto start = std::chrono::steady_clock::now();
  auto imported = zuvi::projects::import_files_into_folder(roots, files, *ids + "inputs");
  const double seconds = seconds_since(start);
  if (!imported) return std::unexpected(imported.error());
  if (imported->imported.size() != files.size()) return std::unexpected(std::string("not every file was imported"));
  return seconds;
}

CommandResult<double> paste_seconds(const fs::path& folder, int count) {
  zuvi::projects::WorkflowFileRoots roots;
  auto ids = open_package(roots, folder, [&](const fs::path& inputs) { make_files(inputs, "photo-", count); });
  if (!ids) return std::unexpected(ids.error());
  std::vector<std::string> items;
  items.reserve(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) items.push_back(*ids + "inputs/photo-" + std::to_string(n) + ".png");
  const auto start = std::chrono::steady_clock::now();
  auto copied = zuvi::projects::copy_project_items(roots, items, *ids + "inputs");
  const double seconds = seconds_since(start);
  if (!copied) return std::unexpected(copied.error());
  if (copied->copied.size() != items.size()) return std::unexpected(std::string("not every file was pasted"));
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <empty work folder> <count> [rounds]\n", argv[0]);
    return 2;
  }
  const fs::path work = argv[1];
  const int count = std::max(1, std::atoi(argv[2]));
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  const std::vector<std::string> sources = make_files(work / "sources", "source-", count);
  std::vector<ProjectImportFileInput> same;
  std::vector<ProjectImportFileInput> distinct;
  for (int n = 0; n < count; ++n) {
    const std::string& source = sources[static_cast<std::size_t>(n)];
    same.push_back({"photo.png", source, std::nullopt});
    distinct.push_back({"photo-" + std::to_string(n) + ".png", source, std::nullopt});
  }

  double best_same = std::numeric_limits<double>::max();
  double best_distinct = std::numeric_limits<double>::max();
  double best_paste = std::numeric_limits<double>::max();
  for (int round = 0; round < rounds; ++round) {
    const std::string suffix = std::to_string(round);
    auto distinct_seconds = import_seconds(work / ("distinct-" + suffix), distinct);
    auto same_seconds = import_seconds(work / ("same-" + suffix), same);
    auto paste = paste_seconds(work / ("paste-" + suffix), count);
    for (const auto* result : {&distinct_seconds, &same_seconds, &paste}) {
      if (!*result) {
        std::fprintf(stderr, "%s\n", result->error().c_str());
        return 1;
      }
    }
    best_distinct = std::min(best_distinct, *distinct_seconds);
    best_same = std::min(best_same, *same_seconds);
    best_paste = std::min(best_paste, *paste);
    for (const char* kind : {"distinct-", "same-", "paste-"}) fs::remove_all(work / (kind + suffix));
  }
  std::printf("files %d distinct_s %.3f same_s %.3f paste_s %.3f ratio %.2f\n", count, best_distinct, best_same,
              best_paste, best_same / best_distinct);
  return 0;
}
