#pragma once

// New files are written to a temporary file in their folder and moved to
// their real name only when complete and only when that name is free, so a
// failed copy or import never leaves a partial file under a real name and two
// writers racing for one name never overwrite each other.

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

namespace zuvi::projects {

struct StagedFile {
  std::filesystem::path path;  // where the file now is
  std::uint64_t size = 0;
};

struct StageFailure {
  bool placing = false;        // writing succeeded; taking the name failed
  std::filesystem::path path;  // the candidate name when placing failed
  int error = 0;
};

// Fills a temporary file through `fill` (which answers the bytes written),
// then moves it to the first free name for `name` in `folder`.
using FillFn = std::function<std::expected<std::uint64_t, int>(int fd)>;
std::expected<StagedFile, StageFailure> stage_under_free_name(const std::filesystem::path& folder,
                                                              std::string_view name, const FillFn& fill);

// The same, moved to exactly `target` (EEXIST when the name is taken).
std::expected<StagedFile, StageFailure> stage_at(const std::filesystem::path& target, const FillFn& fill);

// Fillers: a copy of an open regular file (content, permission bits and
// modification time), or the given bytes.
FillFn copy_of(int source_fd, const struct stat& source);
FillFn bytes_of(std::span<const std::uint8_t> bytes);

}  // namespace zuvi::projects
