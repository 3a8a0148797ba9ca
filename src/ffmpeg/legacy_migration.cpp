#include "ffmpeg/legacy_migration.hpp"

#include <cerrno>
#include <mutex>

#include "core/sha256.hpp"
#include "file_helpers/file_digest.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"

namespace zuvi::ffmpeg {

namespace {

// No older installation ever placed FFmpeg beside the executable on this
// platform, so no build is accepted and the migration leaves everything be.
constexpr std::string_view accepted_legacy_digest = "";

#ifdef ZUVI_TEST_HOOKS
struct Seams {
  std::mutex lock;
  std::optional<std::filesystem::path> resource_dir;
  std::optional<std::string> digest;
  int rename_failure = 0;
};
Seams& seams() {
  static Seams value;
  return value;
}
#endif

std::optional<std::filesystem::path> resource_folder() {
#ifdef ZUVI_TEST_HOOKS
  {
    std::lock_guard lock(seams().lock);
    if (seams().resource_dir) return seams().resource_dir;
  }
#endif
  auto folder = platform::resource_dir();
  if (!folder) return std::nullopt;
  return *folder;
}

// The digest of the one build an older installation of ours placed there;
// empty when there is none.
std::string accepted_digest() {
#ifdef ZUVI_TEST_HOOKS
  std::lock_guard lock(seams().lock);
  if (seams().digest) return *seams().digest;
#endif
  return std::string(accepted_legacy_digest);
}

std::expected<void, int> move_legacy_copy(const std::filesystem::path& legacy, const std::filesystem::path& target) {
#ifdef ZUVI_TEST_HOOKS
  {
    std::lock_guard lock(seams().lock);
    if (seams().rename_failure != 0) return std::unexpected(seams().rename_failure);
  }
#endif
  return platform::move_no_replace(legacy, target);
}

}  // namespace

std::expected<void, int> copy_via_part_file(const std::filesystem::path& source, const std::filesystem::path& target) {
  std::filesystem::path part = target;
  part.replace_extension("part");
  if (auto copied = platform::copy_file_over(source, part); !copied) return copied;
  return platform::move_replacing(part, target);
}

void migrate_legacy_ffmpeg(const std::filesystem::path& target) {
  // Only a file that an older installation of ours put there is ever taken
  // or removed, and only the accepted digest proves that. Without one (this
  // platform never had such an installation) whatever lies beside the
  // executable belongs to someone else: a packager's or the user's own tools.
  const std::string accepted = accepted_digest();
  if (accepted.empty()) return;
  const auto resources = resource_folder();
  if (!resources) return;
  const std::filesystem::path legacy_folder = *resources / "binaries";
  const std::filesystem::path legacy = legacy_folder / "ffmpeg";
  // The file itself, never one a link leads to.
  const auto entry = platform::link_status(legacy);
  if (!entry || !S_ISREG(entry->st_mode) || platform::name_is_taken(target)) return;
  const auto digest = file_helpers::sha256_file_hex(legacy);
  if (!digest || *digest != accepted) return;
  const std::filesystem::path folder = target.parent_path();
  if (folder.empty() || !platform::make_directories(folder)) return;
  auto moved = move_legacy_copy(legacy, target);
  // Someone placed a managed copy meanwhile: it stays, and so does the legacy one.
  if (moved || moved.error() == EEXIST) return;
  if (copy_via_part_file(legacy, target)) (void)platform::remove_file(legacy);
}

#ifdef ZUVI_TEST_HOOKS
void set_legacy_resource_dir(std::optional<std::filesystem::path> folder) {
  std::lock_guard lock(seams().lock);
  seams().resource_dir = std::move(folder);
}

void set_accepted_legacy_digest(std::optional<std::string> digest) {
  std::lock_guard lock(seams().lock);
  seams().digest = std::move(digest);
}

void set_legacy_rename_failure(int error_number) {
  std::lock_guard lock(seams().lock);
  seams().rename_failure = error_number;
}
#endif

}  // namespace zuvi::ffmpeg
