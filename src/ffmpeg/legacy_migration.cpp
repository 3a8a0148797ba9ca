#include "ffmpeg/legacy_migration.hpp"

#include <cerrno>
#include <mutex>

#include "core/sha256.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"

namespace zuvi::ffmpeg {

namespace {

// No build of an older installation is accepted on this platform: a digest
// is 64 characters, so the empty text never matches.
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

bool is_accepted(std::string_view digest) {
#ifdef ZUVI_TEST_HOOKS
  std::lock_guard lock(seams().lock);
  if (seams().digest) return digest == *seams().digest;
#endif
  return digest == accepted_legacy_digest;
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

// Steps that decide whether the legacy copy becomes the managed one; false
// when the legacy files must stay (the next start tries again).
bool adopt_legacy_copy(const std::filesystem::path& legacy, const std::filesystem::path& target) {
  if (platform::name_is_taken(target)) return true;
  const auto digest = core::sha256_file_hex(legacy);
  if (!digest || !is_accepted(*digest)) return true;
  const std::filesystem::path folder = target.parent_path();
  if (folder.empty() || !platform::make_directories(folder)) return false;
  auto moved = move_legacy_copy(legacy, target);
  // Someone placed a managed copy meanwhile: it stays, the legacy one goes.
  if (moved || moved.error() == EEXIST) return true;
  return copy_via_part_file(legacy, target).has_value();
}

}  // namespace

std::expected<void, int> copy_via_part_file(const std::filesystem::path& source, const std::filesystem::path& target) {
  std::filesystem::path part = target;
  part.replace_extension("part");
  if (auto copied = platform::copy_file_over(source, part); !copied) return copied;
  return platform::move_replacing(part, target);
}

void migrate_legacy_ffmpeg(const std::filesystem::path& target) {
  const auto resources = resource_folder();
  if (!resources) return;
  const std::filesystem::path legacy_folder = *resources / "binaries";
  const std::filesystem::path legacy = legacy_folder / "ffmpeg";
  if (platform::exists(legacy) && !platform::is_directory(legacy)) {
    if (!adopt_legacy_copy(legacy, target)) return;
    (void)platform::remove_file(legacy);
  }
  (void)platform::remove_file(legacy_folder / "ffprobe");
  (void)platform::remove_empty_directory(legacy_folder);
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
