// Times one import of N files that all carry one name against one of N files
// with distinct names, each into a fresh workflow folder, as the Files panel
// imports files dragged in from the desktop (copied from their source paths),
// and prints both times and their ratio. Rounds alternate between the two so
// that both see the same load; the best of each is kept.
//
//   zuvi_import_names_bench <empty work folder> <count> [rounds]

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
#include "projects/project_tree.hpp"
#include "projects/workflow_file_roots.hpp"

namespace {

namespace fs = std::filesystem;
using zuvi::CommandResult;
using zuvi::projects::ProjectImportFileInput;

// `count` small files of distinct content to copy from.
std::vector<std::string> make_sources(const fs::path& folder, int count) {
  fs::create_directories(folder);
  std::vector<std::string> sources;
  sources.reserve(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) {
    const fs::path path = folder / ("source-" + std::to_string(n) + ".png");
    std::ofstream(path, std::ios::binary) << std::string(1024, 'p') << n;
    sources.push_back(path.string());
  }
  return sources;
}

// A new workflow package in `folder`, listed so that its folder is open to
// the import; answers the id of its inputs folder.
CommandResult<std::string> open_package(zuvi::projects::WorkflowFileRoots& roots, const fs::path& folder) {
  fs::create_directories(folder / "inputs");
  fs::create_directories(folder / "outputs");
  std::ofstream(folder / "Bench.zvw") << "{}";
  auto tree = zuvi::projects::get_workflow_tree(roots, (folder / "Bench.zvw").string());
  if (!tree) return std::unexpected(tree.error());
  return "project|" + fs::canonical(folder).string() + "|inputs";
}

CommandResult<double> import_seconds(const fs::path& folder, const std::vector<ProjectImportFileInput>& files) {
  zuvi::projects::WorkflowFileRoots roots;
  auto target = open_package(roots, folder);
  if (!target) return std::unexpected(target.error());
  const auto start = std::chrono::steady_clock::now();
  auto imported = zuvi::projects::import_files_into_folder(roots, files, *target);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!imported) return std::unexpected(imported.error());
  if (imported->imported.size() != files.size()) return std::unexpected(std::string("not every file was imported"));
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
  const std::vector<std::string> sources = make_sources(work / "sources", count);
  std::vector<ProjectImportFileInput> same;
  std::vector<ProjectImportFileInput> distinct;
  for (int n = 0; n < count; ++n) {
    const std::string& source = sources[static_cast<std::size_t>(n)];
    same.push_back({"photo.png", source, std::nullopt});
    distinct.push_back({"photo-" + std::to_string(n) + ".png", source, std::nullopt});
  }

  double best_same = std::numeric_limits<double>::max();
  double best_distinct = std::numeric_limits<double>::max();
  for (int round = 0; round < rounds; ++round) {
    const std::string suffix = std::to_string(round);
    auto distinct_seconds = import_seconds(work / ("distinct-" + suffix), distinct);
    auto same_seconds = import_seconds(work / ("same-" + suffix), same);
    if (!distinct_seconds || !same_seconds) {
      std::fprintf(stderr, "%s\n", (!distinct_seconds ? distinct_seconds.error() : same_seconds.error()).c_str());
      return 1;
    }
    best_distinct = std::min(best_distinct, *distinct_seconds);
    best_same = std::min(best_same, *same_seconds);
    fs::remove_all(work / ("distinct-" + suffix));
    fs::remove_all(work / ("same-" + suffix));
  }
  std::printf("files %d distinct_s %.3f same_s %.3f ratio %.2f\n", count, best_distinct, best_same,
              best_same / best_distinct);
  return 0;
}
