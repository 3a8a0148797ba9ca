// Times the timeline media cache for one video: the first call (poster, strip
// and peaks made by FFmpeg, the peaks reduced and written) and a repeated call
// that finds every file. Prints the best and median of each.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "projects/workflow_file_roots.hpp"
#include "timeline/media_cache.hpp"

namespace {

// Each round deletes the cache folder, times one build from nothing, then times the same request
// again while the files just made are still there. One Figures gathers the milliseconds of the
// first calls and another those of the repeats. Both need at least one time before best or median
// is asked for, which the minimum of one iteration guarantees.
struct Figures {
  std::vector<double> times;
  void add(std::chrono::steady_clock::time_point start) {
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  [[nodiscard]] double best() const { return *std::min_element(times.begin(), times.end()); }
  // Sorts the times in place, which is why it is not const. An even count gives the upper of the
  // two middle values: of four times, the third smallest.
  [[nodiscard]] double median() {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <video> <workflow .zvw> [iterations]\n", argv[0]);
    return 2;
  }
  // Text that is not a number reads as 0 and is raised to 1.
  const int iterations = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const zuvi::projects::WorkflowFileRoots roots;
  zuvi::timeline::TimelineMediaCacheRequest request;
  request.kind = "video";
  request.path = argv[1];
  request.workflow_path = argv[2];
  request.duration_seconds = 30;
  request.frame_count = 24;
  request.waveform_peak_count = 2048;
  const std::filesystem::path cache = std::filesystem::path(argv[2]).parent_path() / "outputs" / "timeline";

  Figures first;
  Figures again;
  for (int i = 0; i < iterations; ++i) {
    // Done before the clock starts, so the deletion is not measured. A folder that does not exist
    // yet is no error.
    std::filesystem::remove_all(cache);
    auto start = std::chrono::steady_clock::now();
    const auto made = zuvi::timeline::build_timeline_media_cache(roots, request);
    first.add(start);
    // A result with a warning or without a poster or peaks stops the run, since its time would
    // stand for only part of the work.
    if (!made || made->warning || !made->poster_path || !made->waveform_peak_path) {
      std::fprintf(stderr, "the cache was not made: %s\n",
                   made ? made->warning.value_or("a file is missing").c_str() : made.error().c_str());
      return 1;
    }
    start = std::chrono::steady_clock::now();
    (void)zuvi::timeline::build_timeline_media_cache(roots, request);
    again.add(start);
  }
  std::printf("first best_ms %.1f median_ms %.1f cached best_ms %.3f median_ms %.3f\n", first.best(), first.median(),
              again.best(), again.median());
  return 0;
}
