// Times one run of the resumable downloader into a cache folder, as the
// update and FFmpeg downloads run it, and prints the bytes in the part file,
// the seconds taken and the answer.
//
//   zuvi_resumable_bench <url> <cache folder>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app_update/resumable_download.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <url> <cache folder>\n", argv[0]);
    return 2;
  }
  namespace app_update = zuvi::app_update;
  auto lock = app_update::acquire_download_lock(argv[2]);
  if (!lock) {
    std::fprintf(stderr, "%s\n", lock.error().c_str());
    return 1;
  }
  app_update::ResumableDownload download;
  download.paths = app_update::download_cache_paths(argv[2]);
  download.identity = "bench";
  download.client = app_update::download_client_options();
  download.url = argv[1];
  const auto started = std::chrono::steady_clock::now();
  const auto result = app_update::download_resumable(download);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  std::error_code ignored;
  const auto bytes = std::filesystem::file_size(download.paths.part_path, ignored);
  std::printf("bytes %llu seconds %.6f %s\n", static_cast<unsigned long long>(ignored ? 0 : bytes), took.count(),
              result ? "ok" : result.error().text.c_str());
  return 0;
}
