// Times the project tree listing of one workflow document: the listing, the
// registration of its folder and the JSON reply, as the command answers it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "projects/project_replies.hpp"
#include "projects/project_tree.hpp"
#include "projects/workflow_file_roots.hpp"

namespace {

// Main lists the same document repeatedly and times each listing together with its JSON text,
// while count_nodes walks the finished tree afterwards, outside the clock. The walk adds the size
// of each level to the totals of its children, so a folder holding two files counts as three. The
// node and byte figures are those of the last round; the times cover all rounds.
std::size_t count_nodes(const std::vector<zuvi::projects::ProjectTreeNode>& nodes) {
  std::size_t total = nodes.size();
  for (const auto& node : nodes) {
    if (node.children) total += count_nodes(*node.children);
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <workflow document> [iterations]\n", argv[0]);
    return 2;
  }
  // At least one round always runs, so the sorted times have a front and a middle.
  const int iterations = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  zuvi::projects::WorkflowFileRoots roots;
  std::vector<double> times;
  std::size_t nodes = 0;
  std::size_t bytes = 0;
  for (int i = 0; i < iterations; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto tree = zuvi::projects::get_workflow_tree(roots, argv[1]);
    if (!tree) {
      std::fprintf(stderr, "%s\n", tree.error().c_str());
      return 1;
    }
    const std::string reply = zuvi::projects::to_json(*tree);
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    nodes = count_nodes(tree->items);
    bytes = reply.size();
  }
  std::sort(times.begin(), times.end());
  // With the default 20 rounds the median is index 10, the eleventh smallest time.
  std::printf("nodes %zu reply_bytes %zu best_ms %.3f median_ms %.3f\n", nodes, bytes, times.front(),
              times[times.size() / 2]);
  return 0;
}
