#include "projects/staged_file.hpp"

#include <cerrno>
#include <utility>

#include "platform/files.hpp"
#include "projects/item_names.hpp"

namespace zuvi::projects {

namespace {

// Fills a new staged file for `target_name` in `folder`; temporaries an
// earlier, killed write of the same name left there go first.
std::expected<std::pair<platform::StagingFile, std::uint64_t>, int> fill_staged(const std::filesystem::path& folder,
                                                                                std::string_view target_name,
                                                                                const FillFn& fill) {
  platform::remove_stale_temporaries(folder, target_name);
  auto staging = platform::StagingFile::create(folder, target_name);
  if (!staging) return std::unexpected(staging.error());
  auto size = fill(staging->fd());
  if (!size) return std::unexpected(size.error());
  if (auto finished = staging->finish_writing(); !finished) return std::unexpected(finished.error());
  return std::pair{std::move(*staging), *size};
}

}  // namespace

std::expected<StagedFile, StageFailure> stage_under_free_name(const std::filesystem::path& folder,
                                                              std::string_view name, const FillFn& fill) {
  auto filled = fill_staged(folder, name, fill);
  if (!filled) return std::unexpected(StageFailure{false, {}, filled.error()});
  auto& [staging, size] = *filled;
  auto placed = place_under_free_name(folder, name, NameStyle::file, [&](const std::filesystem::path& candidate) {
    return staging.place(candidate, false);
  });
  if (!placed) return std::unexpected(StageFailure{true, std::move(placed.error().path), placed.error().error});
  return StagedFile{std::move(*placed), size};
}

std::expected<StagedFile, StageFailure> stage_at(const std::filesystem::path& target, const FillFn& fill) {
  auto filled = fill_staged(target.parent_path(), target.filename().native(), fill);
  if (!filled) return std::unexpected(StageFailure{false, {}, filled.error()});
  auto& [staging, size] = *filled;
  if (auto moved = staging.place(target, false); !moved) return std::unexpected(StageFailure{true, target, moved.error()});
  return StagedFile{target, size};
}

FillFn copy_of(int source_fd, const struct stat& source) {
  return [source_fd, source](int fd) -> std::expected<std::uint64_t, int> {
    auto size = platform::copy_contents(source_fd, fd);
    if (!size) return size;
    if (auto attributes = platform::copy_attributes(fd, source); !attributes) {
      return std::unexpected(attributes.error());
    }
    return size;
  };
}

FillFn bytes_of(std::span<const std::uint8_t> bytes) {
  return [bytes](int fd) -> std::expected<std::uint64_t, int> {
    if (auto written = platform::write_all(fd, bytes.data(), bytes.size()); !written) {
      return std::unexpected(written.error());
    }
    return static_cast<std::uint64_t>(bytes.size());
  };
}

}  // namespace zuvi::projects
