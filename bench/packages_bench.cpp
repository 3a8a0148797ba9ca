// Times one streamed download, one whole-body save to a file or one
// content-addressed import, as the commands run them, and prints the bytes
// and the seconds taken.
//
//   zuvi_packages_bench download <url> <folder>
//   zuvi_packages_bench save <url> <file>
//   zuvi_packages_bench import <workflow document> <file>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "output_download/stream_download.hpp"
#include "output_download/whole_download.hpp"
#include "projects/workflow_file_roots.hpp"
#include "workflow_package/content_addressed.hpp"

namespace {

// The first argument names the mode, and main runs the matching branch under one clock, one byte
// total and one count of progress calls. The clock starts before the mode is compared and is read
// after the size is known, so opening the roots and looking up the size fall inside the measured
// time. A failed operation prints its error and ends with 1. A wrong argument count or an unknown
// mode ends with 2 through the usage text, so figures appear only after a success.
int usage(const char* program) {
  std::fprintf(stderr, "usage: %s download <url> <folder> | save <url> <file> | import <workflow document> <file>\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage(argv[0]);
  const std::string_view mode = argv[1];
  std::uint64_t reports = 0;
  // Handed to the download and import modes only; a save takes no callback and therefore prints
  // reports 0.
  const auto count = [&reports](const zuvi::core::DownloadProgress&) { ++reports; };
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t bytes = 0;
  if (mode == "download") {
    zuvi::output_download::DownloadRequest request;
    request.url = argv[2];
    request.folder = argv[3];
    request.name = "bench.bin";
    request.progress = count;
    auto done = zuvi::output_download::stream_download(request);
    if (!done) {
      std::fprintf(stderr, "%s\n", done.error().c_str());
      return 1;
    }
    bytes = done->size_bytes;
  } else if (mode == "save") {
    if (auto saved = zuvi::output_download::download_url_to_file(argv[2], argv[3]); !saved) {
      std::fprintf(stderr, "%s\n", saved.error().c_str());
      return 1;
    }
    // The save returns no size here, so it is read back from the written file.
    bytes = std::filesystem::file_size(argv[3]);
  } else if (mode == "import") {
    zuvi::projects::WorkflowFileRoots roots;
    auto stored = zuvi::workflow_package::import_workflow_dependency(roots, argv[2], "bench.bin", argv[3], count);
    if (!stored) {
      std::fprintf(stderr, "%s\n", stored.error().c_str());
      return 1;
    }
    bytes = std::filesystem::file_size(*stored);
  } else {
    return usage(argv[0]);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("bytes %llu seconds %.3f reports %llu\n", static_cast<unsigned long long>(bytes), seconds,
              static_cast<unsigned long long>(reports));
  return 0;
}
