/*
 * Picks the FFmpeg executable to run and builds the status reported about it. Resolution tries the
 * path from the settings first, then the managed path under the tools folder, and accepts either
 * only when a usable file is there. The status starts from the same resolution and adds a version,
 * taken from a constant for the managed copy and from a timed run of the program for the user's
 * own. The process-wide state is the two time limits, held as atomics, and the guard that lets the
 * migration run once.
 */
#include "ffmpeg/ffmpeg_location.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "core/json_writer.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "ffmpeg/legacy_migration.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"
#include "platform/process.hpp"
#include "storage/app_settings.hpp"

namespace zuvi::ffmpeg {

namespace {

constexpr std::string_view version_prefix = "ffmpeg version ";
constexpr std::size_t version_max_chars = 48;

// Plain millisecond counts, so that each limit fits in an atomic; tool_time_limits() turns them
// back into durations.
std::atomic<std::chrono::milliseconds::rep> version_probe_ms{ToolTimeLimits{}.version_probe.count()};
std::atomic<std::chrono::milliseconds::rep> self_test_ms{ToolTimeLimits{}.self_test.count()};

// `done` is read and written only with `lock` held.
struct MigrationGuard {
  std::mutex lock;
  bool done = false;
};

MigrationGuard& migration_guard() {
  static MigrationGuard guard;
  return guard;
}

// The one test shared by the own path, the managed path and the PATH search.
bool names_usable_file(const std::filesystem::path& path) {
  return platform::exists(path) && !platform::is_directory(path);
}

std::string shown(const std::filesystem::path& path) { return core::display_text(path.native()); }

// The length of the character at `pos` when it is White_Space, else 0.
std::size_t white_space_at(std::string_view text, std::size_t pos) {
  // An invalid sequence answers 0, so the version parser treats it as part of a token and not as a
  // blank.
  std::size_t length = 1;
  const char32_t c = core::decode_utf8_at(text, pos, length);
  return c != core::invalid_utf8 && core::is_white_space(c) ? length : 0;
}

}  // namespace

ToolTimeLimits tool_time_limits() {
  return {std::chrono::milliseconds(version_probe_ms.load()), std::chrono::milliseconds(self_test_ms.load())};
}

std::optional<std::filesystem::path> ffmpeg_tools_dir() {
  auto data = platform::known_folder(platform::KnownFolder::app_data);
  if (!data) return std::nullopt;
  return *data / "tools" / "ffmpeg";
}

// Without a tools folder this returns before the guard is touched, so the migration stays due for
// a later call.
std::optional<std::filesystem::path> managed_ffmpeg_path() {
  auto tools = ffmpeg_tools_dir();
  if (!tools) return std::nullopt;
  std::filesystem::path managed = *tools / managed_ffmpeg_version / "ffmpeg";
  MigrationGuard& guard = migration_guard();
  // Held across the whole migration: a second caller gets the path only after the first has
  // finished moving files.
  std::lock_guard lock(guard.lock);
  if (!guard.done) {
    migrate_legacy_ffmpeg(managed);
    // Set whatever the migration achieved, since it reports nothing; a failed one is not tried
    // again in this process.
    guard.done = true;
  }
  return managed;
}

std::optional<ResolvedFfmpeg> resolve_ffmpeg() {
  // An own path whose file has gone falls through to the managed copy; the setting itself is left
  // unchanged.
  if (auto own = storage::load_ffmpeg_path(); own && names_usable_file(*own)) {
    return ResolvedFfmpeg{FfmpegSource::own, *own};
  }
  if (auto managed = managed_ffmpeg_path(); managed && names_usable_file(*managed)) {
    return ResolvedFfmpeg{FfmpegSource::studio, *managed};
  }
  return std::nullopt;
}

CommandResult<std::filesystem::path> require_ffmpeg() {
  auto resolved = resolve_ffmpeg();
  if (!resolved) return std::unexpected(std::string(ffmpeg_missing));
  return std::move(resolved->path);
}

std::optional<std::string> parse_ffmpeg_version(std::string_view output) {
  std::string_view line = output.substr(0, output.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (!line.starts_with(version_prefix)) return std::nullopt;
  std::string_view rest = line.substr(version_prefix.size());
  std::size_t begin = 0;
  while (begin < rest.size()) {
    const std::size_t blank = white_space_at(rest, begin);
    if (blank == 0) break;
    begin += blank;
  }
  std::size_t end = begin;
  // Steps by whole characters, so a multi-byte character is never split at the token's end.
  while (end < rest.size() && white_space_at(rest, end) == 0) {
    std::size_t length = 1;
    core::decode_utf8_at(rest, end, length);
    end += length;
  }
  // Nothing but blanks followed the prefix.
  if (end == begin) return std::nullopt;
  return std::string(core::cut_text(rest.substr(begin, end - begin), version_max_chars, std::string_view::npos));
}

std::optional<std::string> probe_ffmpeg_version(const std::filesystem::path& executable) {
  // Only the captured output decides; the exit code is not looked at.
  auto run = platform::run_process(executable, {"-hide_banner", "-version"},
                                   {.time_limit = tool_time_limits().version_probe, .kept_bytes = tool_output_kept_bytes});
  // A program that did not answer in time has, as far as anyone can tell, no version.
  if (!run || run->timed_out) return std::nullopt;
  return parse_ffmpeg_version(core::display_text(run->out));
}

// For "bin:/usr/bin" the first pass skips "bin" and drops four characters; the second tests
// "/usr/bin/ffmpeg" and, finding no further colon, ends the search.
std::optional<std::filesystem::path> find_ffmpeg_on_path(std::string_view path_variable) {
  while (true) {
    const std::size_t colon = path_variable.find(':');
    const std::string_view entry = path_variable.substr(0, colon);
    // Relative entries ("", ".", "bin") depend on the working folder and never count.
    if (entry.starts_with('/')) {
      std::filesystem::path candidate = std::filesystem::path(entry) / "ffmpeg";
      if (names_usable_file(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    path_variable.remove_prefix(colon + 1);
  }
}

FfmpegStatus build_ffmpeg_status() {
  FfmpegStatus status;
  // First, so that a clean-up still due ends before anything is reported.
  const auto managed = managed_ffmpeg_path();
  // Independent of the source: it can be true while the user's own path is the one in use.
  status.downloaded = managed && names_usable_file(*managed);
  const auto resolved = resolve_ffmpeg();
  if (!resolved) {
    status.source = "none";
  } else if (resolved->source == FfmpegSource::studio) {
    status.source = "studio";
    status.path = shown(resolved->path);
    // The managed folder is named after this version, so the program need not be started.
    status.version = std::string(managed_ffmpeg_version);
  } else {
    status.source = "own";
    status.path = shown(resolved->path);
    // May block for as long as the version probe's limit.
    status.version = probe_ffmpeg_version(resolved->path);
  }
  // A copy on PATH is only reported, never resolved to, and is not looked for while an own path is
  // in use.
  if (status.source != "own") {
    if (const char* path_variable = std::getenv("PATH"); path_variable != nullptr) {
      if (auto found = find_ffmpeg_on_path(path_variable)) status.found = shown(*found);
    }
  }
  return status;
}

void write_json(core::JsonWriter& out, const FfmpegStatus& value) {
  out.begin_object()
      .member("source", value.source)
      .member("path", value.path)
      .member("version", value.version)
      .member("downloaded", value.downloaded)
      .member("downloadBytes", value.download_bytes)
      .member("found", value.found)
      .end_object();
}

std::string serialize_ffmpeg_status(const FfmpegStatus& value) {
  core::JsonWriter out;
  write_json(out, value);
  return out.take();
}

#ifdef ZUVI_TEST_HOOKS
void set_tool_time_limits(ToolTimeLimits limits) {
  version_probe_ms = limits.version_probe.count();
  self_test_ms = limits.self_test.count();
}

void forget_managed_path_computed() {
  MigrationGuard& guard = migration_guard();
  // Waits for a migration in progress, which would otherwise set `done` again after this reset.
  std::lock_guard lock(guard.lock);
  guard.done = false;
}
#endif

}  // namespace zuvi::ffmpeg
