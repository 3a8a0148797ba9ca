// Times the local outputs list over a tree of workflows: the walk, every
// output folder listing, every metadata document read, rewritten and parsed,
// and the JSON reply, as the command answers it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "local_media/local_outputs.hpp"
#include "projects/workflow_file_roots.hpp"
#include "core/command_reply.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <root folder> [iterations]\n", argv[0]);
    return 2;
  }
  const int iterations = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  zuvi::projects::WorkflowFileRoots roots;
  const auto allow = [](const std::string&) -> std::expected<void, std::string> { return {}; };
  std::vector<double> times;
  std::size_t entries = 0;
  std::size_t with_metadata = 0;
  std::size_t bytes = 0;
  for (int i = 0; i < iterations; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto list = zuvi::local_media::list_local_outputs(roots, argv[1], std::nullopt, allow);
    const std::string reply = zuvi::to_json_text(list);
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    entries = list.size();
    with_metadata = static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [](const auto& entry) { return entry.metadata_path.has_value(); }));
    bytes = reply.size();
  }
  std::sort(times.begin(), times.end());
  std::printf("entries %zu with_metadata %zu reply_bytes %zu best_ms %.3f median_ms %.3f\n", entries, with_metadata,
              bytes, times.front(), times[times.size() / 2]);
  return 0;
}
