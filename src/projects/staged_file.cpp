/*
 * Writes new files in two steps: fill_staged creates and completes a temporary file, then the file
 * is given its real name without replacing anything. stage_under_free_name searches for a free
 * name, while stage_at insists on one exact target. A StageFailure records which step failed, and
 * path_named_by relies on that to choose the path for a message. An optional StagingRun carries
 * the name search and the folder sweeps from one file to the next.
 */
#include "projects/staged_file.hpp"

#include <utility>

namespace zuvi::projects {

namespace {

// A complete staged file for `target_name` in `folder`, waiting for its name.
std::expected<std::pair<platform::StagingFile, std::uint64_t>, int> fill_staged(const std::filesystem::path& folder,
                                                                                std::string_view target_name,
                                                                                const platform::FillFn& fill,
                                                                                StagingRun* run) {
  auto staging = run ? platform::StagingFile::create(folder, target_name, run->sweeps)
                     : platform::StagingFile::create(folder, target_name);
  if (!staging) return std::unexpected(staging.error());
  // The size reported to callers is the one `fill` returns; the file is not measured again.
  auto size = fill(staging->fd());
  if (!size) return std::unexpected(size.error());
  // Finishing comes before the file is handed on, so a late write error is reported while the file
  // still has no real name.
  if (auto finished = staging->finish_writing(); !finished) return std::unexpected(finished.error());
  return std::pair{std::move(*staging), *size};
}

}  // namespace

std::filesystem::path path_named_by(const StageFailure& failure, const std::filesystem::path& folder,
                                    std::string_view name) {
  // A failure while writing carries an empty path, so it must not be shown; the search supplies a
  // name instead.
  return failure.placing ? failure.path : unique_destination_path(folder, name);
}

std::expected<StagedFile, StageFailure> stage_under_free_name(const std::filesystem::path& folder,
                                                              std::string_view name, const platform::FillFn& fill,
                                                              StagingRun* run) {
  auto filled = fill_staged(folder, name, fill, run);
  if (!filled) return std::unexpected(StageFailure{false, {}, filled.error()});
  auto& [staging, size] = *filled;
  // Without a run there is no memo, and the search knows nothing of names given earlier.
  auto placed = place_staged_under_free_name(staging, folder, name, run ? &run->names : nullptr);
  if (!placed) return std::unexpected(StageFailure{true, std::move(placed.error().path), placed.error().error});
  return StagedFile{std::move(*placed), size};
}

std::expected<std::filesystem::path, PlaceFailure> place_staged_under_free_name(platform::StagingFile& staged,
                                                                                const std::filesystem::path& folder,
                                                                                std::string_view name,
                                                                                FreeNameMemo* memo) {
  // Each candidate is tried by actually placing the file, with replacing turned off. A name taken
  // by another writer in the meantime makes the attempt fail and leaves that writer's file alone.
  return place_under_free_name(
      folder, name, NameStyle::file,
      [&](const std::filesystem::path& candidate) { return staged.place(candidate, false); }, memo);
}

std::expected<StagedFile, StageFailure> stage_at(const std::filesystem::path& target, const platform::FillFn& fill,
                                                 StagingRun* run) {
  // Staging in the target's own folder keeps the final move within one directory.
  auto filled = fill_staged(target.parent_path(), target.filename().native(), fill, run);
  if (!filled) return std::unexpected(StageFailure{false, {}, filled.error()});
  auto& [staging, size] = *filled;
  // The name is fixed, so only the run's sweeps matter here and its name memo stays untouched.
  if (auto moved = staging.place(target, false); !moved) return std::unexpected(StageFailure{true, target, moved.error()});
  return StagedFile{target, size};
}

}  // namespace zuvi::projects
