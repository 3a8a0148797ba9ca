#include "projects/staged_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/files.hpp"
#include "projects/item_names.hpp"

namespace zuvi::projects {

namespace {

// A temporary file that removes itself unless it was moved into place.
class Staging {
 public:
  explicit Staging(platform::TemporaryFile file) : file_(std::move(file)) {}
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging() {
    file_.fd.reset();
    if (!placed_) ::unlink(file_.path.c_str());
  }

  int fd() const { return file_.fd.get(); }
  const std::filesystem::path& path() const { return file_.path; }
  // close(2) can report a deferred write error (NFS, quotas).
  std::expected<void, int> close() {
    if (::close(file_.fd.release()) != 0) return std::unexpected(errno);
    return {};
  }
  void mark_placed() { placed_ = true; }

 private:
  platform::TemporaryFile file_;
  bool placed_ = false;
};

std::expected<std::uint64_t, int> fill_and_close(Staging& staging, const FillFn& fill) {
  auto size = fill(staging.fd());
  if (!size) return size;
  if (auto closed = staging.close(); !closed) return std::unexpected(closed.error());
  return size;
}

}  // namespace

std::expected<StagedFile, StageFailure> stage_under_free_name(const std::filesystem::path& folder,
                                                              std::string_view name, const FillFn& fill) {
  auto temporary = platform::create_temporary_file(folder);
  if (!temporary) return std::unexpected(StageFailure{false, {}, temporary.error()});
  Staging staging(std::move(*temporary));
  auto size = fill_and_close(staging, fill);
  if (!size) return std::unexpected(StageFailure{false, {}, size.error()});
  auto placed = place_under_free_name(folder, name, NameStyle::file, [&](const std::filesystem::path& candidate) {
    return platform::move_no_replace(staging.path(), candidate);
  });
  if (!placed) return std::unexpected(StageFailure{true, std::move(placed.error().path), placed.error().error});
  staging.mark_placed();
  return StagedFile{std::move(*placed), *size};
}

std::expected<StagedFile, StageFailure> stage_at(const std::filesystem::path& target, const FillFn& fill) {
  auto temporary = platform::create_temporary_file(target.parent_path());
  if (!temporary) return std::unexpected(StageFailure{false, {}, temporary.error()});
  Staging staging(std::move(*temporary));
  auto size = fill_and_close(staging, fill);
  if (!size) return std::unexpected(StageFailure{false, {}, size.error()});
  if (auto moved = platform::move_no_replace(staging.path(), target); !moved) {
    return std::unexpected(StageFailure{true, target, moved.error()});
  }
  staging.mark_placed();
  return StagedFile{target, *size};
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
