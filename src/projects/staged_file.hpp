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

// What one command that writes many new files (an import, a paste) carries
// from one file to the next, so that a file costs the same however many came
// before it into its folder: where the free-name searches stand (each goes
// on after the name it gave last), and which folders are swept of orphaned
// temporaries already (each is listed once in the command, not once for
// every file written into it, as that listing grows with the folder). It
// lives as long as the command; the next command sweeps again.
struct StagingRun {
  FreeNameMemo names;
  platform::StagingSweeps sweeps;
};

// The path a failed write of `name` into `folder` names in its message: the
// candidate whose placing failed, or else the name the file would have had,
// searched for only then, as a search costs a test of every name before it.
std::filesystem::path path_named_by(const StageFailure& failure, const std::filesystem::path& folder,
                                    std::string_view name);

// Fills a staged file through `fill`, then moves it to the first free name
// for `name` in `folder`; with a `run`, the search goes on from where it
// stands and the folder is swept as the run sweeps it.
std::expected<StagedFile, StageFailure> stage_under_free_name(const std::filesystem::path& folder,
                                                              std::string_view name, const platform::FillFn& fill,
                                                              StagingRun* run = nullptr);

// The same, moved to exactly `target` (EEXIST when the name is taken).
std::expected<StagedFile, StageFailure> stage_at(const std::filesystem::path& target, const platform::FillFn& fill,
                                                 StagingRun* run = nullptr);

// Gives a complete staged file (one that was filled elsewhere, as a
// streamed download is) the first free name for `name` in `folder`.
std::expected<std::filesystem::path, PlaceFailure> place_staged_under_free_name(platform::StagingFile& staged,
                                                                                const std::filesystem::path& folder,
                                                                                std::string_view name,
                                                                                FreeNameMemo* memo = nullptr);

}  // namespace zuvi::projects
