#pragma once

// New files of the project commands are staged writes (platform/files.hpp)
// that take their name only when complete and only while that name is free,
// so a failed copy or import never leaves a partial file under a real name
// and two writers racing for one name never overwrite each other.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

#include "platform/files.hpp"
#include "projects/item_names.hpp"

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

// Fills a staged file through `fill`, then moves it to the first free name
// for `name` in `folder` (searched on from where `memo` stands, if given).
std::expected<StagedFile, StageFailure> stage_under_free_name(const std::filesystem::path& folder,
                                                              std::string_view name, const platform::FillFn& fill,
                                                              FreeNameMemo* memo = nullptr);

// The same, moved to exactly `target` (EEXIST when the name is taken).
std::expected<StagedFile, StageFailure> stage_at(const std::filesystem::path& target, const platform::FillFn& fill);

// Gives a complete staged file (one that was filled elsewhere, as a
// streamed download is) the first free name for `name` in `folder`.
std::expected<std::filesystem::path, PlaceFailure> place_staged_under_free_name(platform::StagingFile& staged,
                                                                                const std::filesystem::path& folder,
                                                                                std::string_view name,
                                                                                FreeNameMemo* memo = nullptr);

}  // namespace zuvi::projects
