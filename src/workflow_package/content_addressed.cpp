#include "workflow_package/content_addressed.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "projects/path_resolvers.hpp"
#include "projects/path_text.hpp"
#include "projects/scoped_path.hpp"
#include "workflow_package/atomic_text.hpp"

namespace zuvi::workflow_package {

namespace {

using projects::display_text;

constexpr std::size_t piece_size = 65536;
// What staged imports are named after while their digest is unknown.
constexpr std::string_view staging_target = "content-addressed";

#ifdef ZUVI_TEST_HOOKS
std::atomic<std::chrono::milliseconds::rep> read_delay_ms{0};
void wait_before_read() {
  if (const auto delay = read_delay_ms.load(); delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}
#else
void wait_before_read() {}
#endif

// The folder made and a staged file in it, ready for the content.
CommandResult<platform::StagingFile> staging_in(const std::string& folder) {
  if (auto made = platform::make_directories(folder); !made) return std::unexpected(core::os_error_text(made.error()));
  auto staged = platform::StagingFile::create(folder, staging_target);
  if (!staged) return std::unexpected(creation_failure(staged.error(), folder));
  return std::move(*staged);
}

// Progress of one file import: reports at least 100 ms apart (counted from
// the start), plus the piece that completes a file of known size.
struct ImportProgress {
  core::ProgressFn report;                   // may be empty
  std::optional<std::uint64_t> total_bytes;  // the source's size when known
  core::SteadyNowFn now = &std::chrono::steady_clock::now;
  std::chrono::steady_clock::time_point last_report = now();
  std::uint64_t received_bytes = 0;
};

void report_piece(ImportProgress& progress) {
  if (!progress.report) return;
  const auto now = progress.now();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - progress.last_report);
  if (elapsed.count() >= 100) {
    progress.report({progress.received_bytes, progress.total_bytes});
  } else if (progress.total_bytes && progress.received_bytes == *progress.total_bytes) {
    progress.report({progress.received_bytes, progress.received_bytes});
  } else {
    return;
  }
  progress.last_report = now;
}

CommandResult<std::string> finish_store(platform::StagingFile& staged, std::string_view digest,
                                        const std::string& folder, std::string_view given_name) {
  if (auto finished = staged.finish_writing(); !finished) return std::unexpected(core::os_error_text(finished.error()));
  return persist_content_addressed(staged, folder, given_name, digest);
}

// The extension part of the stored name.
std::string content_addressed_extension(std::string_view given_name) {
  const auto name = projects::portable_final_name(given_name);
  const auto extension = name ? projects::name_extension(*name) : std::nullopt;
  if (!extension || extension->size() > 12 || !core::is_ascii_alphanumeric(*extension)) return "bin";
  return projects::ascii_lower(*extension);
}

}  // namespace

#ifdef ZUVI_TEST_HOOKS
void set_import_read_delay(std::chrono::milliseconds delay) { read_delay_ms = delay.count(); }
#endif

std::string content_addressed_name(std::string_view digest, std::string_view given_name) {
  std::string name(digest);
  name += '.';
  name += content_addressed_extension(given_name);
  return name;
}

CommandResult<std::string> persist_content_addressed(platform::StagingFile& staged, const std::string& folder,
                                                     std::string_view given_name, std::string_view digest) {
  std::string target = projects::join_path(folder, content_addressed_name(digest, given_name));
  // The same content stored already (or meanwhile): that file stays and the
  // staged copy goes with its owner. A link planted under the name would make
  // the workflow's reference lead out of it: it is replaced.
  if (auto placed = platform::place_unless_file_there(staged, target); !placed) {
    return std::unexpected("failed to persist temporary file path: " + core::os_error_text(placed.error()));
  }
  return target;
}

namespace {

// A file descriptor read as a body.
class FileSource final : public core::ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  std::expected<std::size_t, int> read(char* buffer, std::size_t size) override {
    wait_before_read();
    return platform::read_some(fd_, buffer, size);
  }

 private:
  int fd_;
};

// Copies `source` into `folder` (created when missing) under its
// content-addressed name, hashing in the same pass; answers the stored path.
CommandResult<std::string> store_content_addressed(core::ByteSource& source, const std::string& folder,
                                                   std::string_view given_name, ImportProgress& progress) {
  ZUVI_TRY(staged, staging_in(folder));
  core::Sha256 hash;
  const auto buffer = std::make_unique<char[]>(piece_size);
  for (;;) {
    auto read = source.read(buffer.get(), piece_size);
    if (!read) return std::unexpected(core::os_error_text(read.error()));
    if (*read == 0) break;
    hash.update(buffer.get(), *read);
    if (auto written = platform::write_all(staged->fd(), buffer.get(), *read); !written) {
      return std::unexpected(core::os_error_text(written.error()));
    }
    progress.received_bytes += *read;
    report_piece(progress);
  }
  return finish_store(*staged, hash.finish_hex(), folder, given_name);
}

// The workflow's `inputs` folder, refused when it leads out of the workflow
// (a link planted in its place): the import would be written elsewhere.
CommandResult<std::string> inputs_folder_of(const std::string& workflow_folder) {
  std::string inputs = projects::join_path(workflow_folder, "inputs");
  if (auto inside = projects::ensure_inside_project_root(workflow_folder, inputs); !inside) {
    return std::unexpected(std::move(inside.error()));
  }
  return inputs;
}

}  // namespace

CommandResult<std::string> import_workflow_dependency(const projects::WorkflowFileRoots& roots,
                                                      std::string_view workflow_path, std::string_view name,
                                                      std::string_view path, const core::ProgressFn& report,
                                                      const core::SteadyNowFn& now) {
  auto document = projects::resolve_workflow_path(workflow_path);
  if (!document) return document;
  auto folder = projects::workflow_dir_of(*document);
  if (!folder) return folder;
  auto inputs = inputs_folder_of(*folder);
  if (!inputs) return inputs;
  auto source = projects::resolve_output_path(roots, path);
  if (!source) return source;
  auto real_source = platform::canonical(*source);
  if (!real_source) return std::unexpected(core::os_error_text(real_source.error()));
  for (const std::string_view part : {"inputs", "outputs"}) {
    const auto real_part = platform::canonical(projects::join_path(*folder, part));
    if (real_part && projects::path_starts_with(*real_source, *real_part)) return display_text(*source);
  }
  // Opened without blocking and checked on the open file: a FIFO would
  // hold the job forever and a device would fill the disk.
  auto opened = platform::open_regular_file(platform::current_folder, *source, true);
  if (!opened) {
    if (opened.error().not_regular) return std::unexpected("Only files can be imported.");
    return std::unexpected(core::os_error_text(opened.error().error));
  }
  ImportProgress progress;
  progress.report = report;
  progress.total_bytes = static_cast<std::uint64_t>(opened->info.st_size);
  progress.now = now;
  progress.last_report = now();
  FileSource content(opened->fd.get());
  auto stored = store_content_addressed(content, *inputs, name, progress);
  if (!stored) return stored;
  return display_text(*stored);
}

CommandResult<std::string> import_workflow_bytes(std::string_view workflow_path, std::string_view name,
                                                 core::ByteSource& body) {
  auto document = projects::resolve_workflow_path(workflow_path);
  if (!document) return document;
  auto folder = projects::workflow_dir_of(*document);
  if (!folder) return folder;
  auto inputs = inputs_folder_of(*folder);
  if (!inputs) return inputs;
  ImportProgress progress;
  auto stored = store_content_addressed(body, *inputs, name, progress);
  if (!stored) return stored;
  return display_text(*stored);
}

}  // namespace zuvi::workflow_package
