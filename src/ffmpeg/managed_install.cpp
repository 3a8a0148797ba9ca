/*
 * Turns the downloaded gzip archive into the managed executable. The archive's digest is checked
 * first, then it is unpacked into a part file, made executable and renamed to its final name, and
 * only then are other versions cleared away. One process-wide mutex covers all of these steps, so
 * installations run strictly one after another.
 */
#include "ffmpeg/managed_install.hpp"

#include <atomic>
#include <cerrno>
#include <mutex>

#include "file_helpers/gzip.hpp"
#include "core/os_error.hpp"
#include "core/sha256.hpp"
#include "file_helpers/file_digest.hpp"
#include "ffmpeg/ffmpeg_location.hpp"
#include "platform/files.hpp"

namespace zuvi::ffmpeg {

namespace {

namespace fs = std::filesystem;

// An installation cannot be stopped once it runs, and a cancelled download
// leaves it running while the next download may already have its cache lock.
std::mutex& installation_mutex() {
  static std::mutex mutex;
  return mutex;
}

#ifdef ZUVI_TEST_HOOKS
struct Seams {
  std::mutex lock;
  std::function<void()> hold;
  // Atomic because it is counted up before the installation mutex is taken.
  std::atomic<int> waiting{0};
};
Seams& seams() {
  static Seams value;
  return value;
}

void run_hold() {
  // Copied out so that the hook runs without the seam lock; set_install_hold() can then still be
  // called while an installation is held.
  std::function<void()> hold;
  {
    std::lock_guard lock(seams().lock);
    hold = seams().hold;
  }
  if (hold) hold();
}
#endif

std::unexpected<std::string> failed(int error_number) {
  return std::unexpected(ffmpeg_download_failed_message(core::os_error_text(error_number)));
}

// Every direct sub-folder (or link to one) but the cache and the current
// version goes; links are removed, never followed. Files stay, and a folder
// that will not go is left.
void remove_other_versions(platform::Directory& tools, const fs::path& tools_dir) {
  const auto listing = tools.read_all();
  for (const platform::DirectoryEntry& entry : listing.entries) {
    if (entry.name == "download" || entry.name == managed_ffmpeg_version) continue;
    const fs::path path = tools_dir / entry.name;
    if (entry.type == platform::EntryType::symlink) {
      // A link to a file, or one that leads nowhere, stays.
      if (platform::is_directory(path)) (void)platform::remove_file(path);
    } else if (entry.type == platform::EntryType::directory) {
      // The error_code overload reports a failure here instead of throwing, so the loop goes on to
      // the next entry.
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  }
}

}  // namespace

std::string ffmpeg_download_failed_message(std::string_view detail) {
  return "ffmpeg:download-failed " + std::string(detail);
}

CommandResult<void> install_ffmpeg_archive(const fs::path& archive, std::string_view expected_digest,
                                           const fs::path& tools_dir) {
#ifdef ZUVI_TEST_HOOKS
  ++seams().waiting;
#endif
  std::unique_lock running(installation_mutex());
#ifdef ZUVI_TEST_HOOKS
  --seams().waiting;
#endif
  // Hashed only once the mutex is held, so the digest describes the archive as it is when this
  // installation's turn comes. It covers the compressed file, not the unpacked program.
  const auto digest = file_helpers::sha256_file_hex(archive);
  if (!digest) return failed(digest.error());
  if (*digest != expected_digest) return std::unexpected(std::string(ffmpeg_download_corrupt));
#ifdef ZUVI_TEST_HOOKS
  run_hold();
#endif

  const fs::path version_dir = tools_dir / managed_ffmpeg_version;
  const fs::path executable = version_dir / "ffmpeg";
  const fs::path part = version_dir / "ffmpeg.part";
  if (auto made = platform::make_directories(version_dir); !made) return failed(made.error());
  auto source = platform::open_regular_file(platform::current_folder, archive, true);
  // A file of the wrong kind is reported as EINVAL; other failures keep their own errno.
  if (!source) return failed(source.error().not_regular ? EINVAL : source.error().error);
  {
    // Truncating discards what an earlier failed run left in the part file. The inner scope ends
    // `out` before the rename below.
    auto out = platform::open_truncated(part);
    if (!out) return failed(out.error());
    if (auto decoded = file_helpers::gunzip(source->fd.get(), out->get()); !decoded) {
      return std::unexpected(ffmpeg_download_failed_message(decoded.error()));
    }
    // Set before the rename, so the final name never refers to a file still lacking its execute
    // bits.
    if (auto made_executable = platform::set_permissions(out->get(), 0755); !made_executable) {
      return failed(made_executable.error());
    }
  }
  // Until this rename an existing executable is untouched; a failed unpacking affects only the
  // part file.
  if (auto moved = platform::move_replacing(part, executable); !moved) return failed(moved.error());

  auto tools = platform::Directory::open(tools_dir);
  if (!tools) return failed(tools.error());
  // Last, so that older versions are kept until the new one is in place.
  remove_other_versions(*tools, tools_dir);
  return {};
}

#ifdef ZUVI_TEST_HOOKS
void set_install_hold(std::function<void()> hold) {
  std::lock_guard lock(seams().lock);
  seams().hold = std::move(hold);
}

// Counts calls still queued for the mutex, not the one that is running.
int installations_waiting() { return seams().waiting.load(); }
#endif

}  // namespace zuvi::ffmpeg
