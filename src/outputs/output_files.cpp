#include "outputs/output_files.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "outputs/media_mapping.hpp"
#include "platform/files.hpp"
#include "projects/path_resolvers.hpp"
#include "projects/path_text.hpp"
#include "platform/desktop_openers.hpp"

namespace zuvi::outputs {

namespace {

using projects::display_text;

constexpr std::string_view kUnnamedOutput = "output-media";

std::string copy_failure(std::string_view source, std::string_view target, int error) {
  return "Failed to copy '" + display_text(source) + "' to '" + display_text(target) + "': " + core::os_error_text(error);
}

// Writes the copy beside the target and moves it over the target only once
// it is complete: the user's existing file is never left half replaced.
std::expected<void, int> copy_over(const platform::RegularFile& source, const std::string& target) {
  const auto parent = projects::parent_path(target);
  const auto name = projects::final_name(target);
  if (!parent || !name) return std::unexpected(EINVAL);
  auto staging = platform::StagingFile::create(*parent, *name);
  if (!staging) return std::unexpected(staging.error());
  if (auto copied = platform::copy_of(source)(staging->fd()); !copied) return std::unexpected(copied.error());
  return staging->place(target, true);
}

// Room kept after a file's content for the reply's record, so that framing
// the reply for the page never copies the content.
constexpr std::size_t kRecordRoom = 1024;

// The whole file, read into one buffer sized from the open file (a buffer
// grown piece by piece would briefly hold twice a large file).
std::expected<std::string, platform::OpenFailure> read_whole(const std::string& path) {
  auto file = platform::open_regular_file(platform::current_folder, path, true);
  if (!file) return std::unexpected(file.error());
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(file->info.st_size) + kRecordRoom);
  constexpr std::size_t piece = 1 << 20;
  for (;;) {
    const std::size_t filled = bytes.size();
    // Up to the reserved room; past the expected end, small reads into the
    // room find the end of the file (or that it grew) without a new buffer.
    const std::size_t spare = bytes.capacity() - filled;
    bytes.resize(filled + (spare > kRecordRoom ? std::min(piece, spare - kRecordRoom) : std::max<std::size_t>(spare / 2, 1)));
    auto read = platform::read_some(file->fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (!read) return std::unexpected(platform::OpenFailure{false, read.error()});
    bytes.resize(filled + *read);
    if (*read == 0) return bytes;
  }
}

}  // namespace

CommandResult<OutputFileBytes> read_output_file(const projects::WorkflowFileRoots& roots, std::string_view path) {
  ZUVI_TRY(resolved, projects::resolve_output_path(roots, path));
  auto bytes = read_whole(*resolved);
  if (!bytes) {
    if (bytes.error().not_regular || bytes.error().error == EISDIR) {
      return std::unexpected("Only output files can be read here.");
    }
    return std::unexpected("Failed to read '" + display_text(*resolved) + "': " + core::os_error_text(bytes.error().error));
  }
  const auto name = projects::final_name(*resolved);
  OutputFileBytes reply;
  reply.name = name && projects::is_valid_utf8(*name) ? std::string(*name) : std::string(kUnnamedOutput);
  reply.content_type = std::string(mime_type_for_extension(*resolved));
  reply.size_bytes = bytes->size();
  reply.bytes = std::move(*bytes);
  return reply;
}

CommandResult<void> open_output_file(const projects::WorkflowFileRoots& roots, std::string_view path) {
  ZUVI_TRY(resolved, projects::resolve_output_path(roots, path));
  return platform::open_with_default_application(*resolved);
}

CommandResult<void> copy_output_file(const projects::WorkflowFileRoots& roots, std::string_view source_path,
                                     std::string_view target_path) {
  ZUVI_TRY(source, projects::resolve_output_path(roots, source_path));
  ZUVI_TRY(target, projects::validate_output_path(target_path, false));

  auto file = platform::open_regular_file(platform::current_folder, *source, true);
  if (!file) {
    if (file.error().not_regular) return std::unexpected("Only files can be saved from Outputs.");
    return std::unexpected(copy_failure(*source, *target, file.error().error));
  }
  if (const auto parent = projects::parent_path(*target)) {
    if (auto made = platform::make_directories(*parent); !made) {
      return std::unexpected("Failed to create '" + display_text(*parent) + "': " + core::os_error_text(made.error()));
    }
  }
  if (auto copied = copy_over(*file, *target); !copied) {
    return std::unexpected(copy_failure(*source, *target, copied.error()));
  }
  return {};
}

CommandResult<void> delete_output_file(const projects::WorkflowFileRoots& roots, std::string_view path) {
  ZUVI_TRY(resolved, projects::resolve_output_path(roots, path));
  // A file or a link goes; a folder, and a FIFO, socket or device that an
  // absolute path may name, are no outputs.
  const auto entry = platform::link_status(*resolved);
  const bool removable = entry && (S_ISREG(entry->st_mode) || S_ISLNK(entry->st_mode));
  if (platform::is_directory(*resolved) || (entry && !removable)) {
    return std::unexpected("Only output files can be deleted here.");
  }
  if (auto removed = platform::remove_file(*resolved); !removed) {
    return std::unexpected("Failed to delete '" + display_text(*resolved) + "': " + core::os_error_text(removed.error()));
  }
  return {};
}

CommandResult<void> reveal_output_file(const projects::WorkflowFileRoots& roots, std::string_view path,
                                       std::stop_token stop) {
  ZUVI_TRY(resolved, projects::resolve_output_path(roots, path));
  return platform::reveal_in_explorer(*resolved, std::move(stop));
}

CommandResult<std::string> resolve_media_file_path(const projects::WorkflowFileRoots& roots, std::string_view path) {
  ZUVI_TRY(resolved, projects::resolve_media_path(roots, path));
  return display_text(projects::canonical_or_unchanged(*resolved));
}

}  // namespace zuvi::outputs
