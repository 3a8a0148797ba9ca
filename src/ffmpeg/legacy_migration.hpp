#pragma once

// Older installations kept FFmpeg in a `binaries` folder beside the
// executable. Once per process that copy is moved to the managed location
// when it is the one accepted build. Nothing there is removed unless it is
// that build: a file of another build, a probing tool or the folder may be
// someone else's. No older installation existed on this platform, so no
// build is accepted and the migration touches nothing.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zuvi::ffmpeg {

// Every failure is silent; the target is never overwritten, and nothing but
// the accepted legacy executable (once it has been moved or copied) is ever
// removed.
void migrate_legacy_ffmpeg(const std::filesystem::path& target);

// Copies `source` to the target with its extension replaced by "part"
// (ffmpeg.part), permission bits included, then renames that over `target`.
// A failed copy or rename answers its errno and leaves the part file.
std::expected<void, int> copy_via_part_file(const std::filesystem::path& source, const std::filesystem::path& target);

#ifdef ZUVI_TEST_HOOKS
// Test seams: the folder that stands for the executable's folder (none: the
// real one), the digest that counts as the accepted build (none: the real
// one), and an errno that every rename of the legacy copy fails with (0: none).
void set_legacy_resource_dir(std::optional<std::filesystem::path> folder);
void set_accepted_legacy_digest(std::optional<std::string> digest);
void set_legacy_rename_failure(int error_number);
#endif

}  // namespace zuvi::ffmpeg
