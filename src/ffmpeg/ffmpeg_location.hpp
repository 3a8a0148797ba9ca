#pragma once

// Which FFmpeg executable the application runs, and what it reports about
// it: the user's own choice (the settings file's `ffmpegPath`), the managed
// copy in the tools folder, or none.
//
//   ffmpeg_status  (async, blocking pool)  -> FfmpegStatus
//
// Nothing is cached: every resolution reads the settings file and tests the
// paths again. The only state is the once-per-process clean-up of an older
// installation's copy, run the first time the managed path is computed.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/command_error.hpp"
#include "core/json_writer.hpp"

namespace zuvi::ffmpeg {

inline constexpr std::string_view managed_ffmpeg_version = "8.1.1";
inline constexpr std::uint64_t ffmpeg_download_bytes = 36842119;
inline constexpr std::string_view ffmpeg_missing = "ffmpeg:missing";

enum class FfmpegSource { own, studio };

struct ResolvedFfmpeg {
  FfmpegSource source = FfmpegSource::own;
  std::filesystem::path path;
};

struct FfmpegStatus {
  std::string source;  // "own", "studio" or "none"
  std::optional<std::string> path;
  std::optional<std::string> version;
  bool downloaded = false;
  std::uint64_t download_bytes = ffmpeg_download_bytes;
  std::optional<std::string> found;
};

// How long a user-chosen program may take to answer: one that never ends
// would otherwise hold a blocking-pool thread for good.
struct ToolTimeLimits {
  std::chrono::milliseconds version_probe{std::chrono::seconds(10)};
  std::chrono::milliseconds self_test{std::chrono::seconds(60)};
};
ToolTimeLimits tool_time_limits();

// What is kept of a program's output where only its start is read (a
// checked program's first line, the start of a render's error text): a
// program that prints without end must cost no more than this.
inline constexpr std::size_t tool_output_kept_bytes = 64 * 1024;
// What is kept of FFmpeg's description of a probed file: every line of it is
// read, and a file whose tags fill pages of it must cost no more than this.
inline constexpr std::size_t media_description_kept_bytes = std::size_t{1} << 20;

// <local data>/tools/ffmpeg; none when the local data folder is unknown.
std::optional<std::filesystem::path> ffmpeg_tools_dir();

// <tools>/8.1.1/ffmpeg. The first computation in the process first cleans up
// an older installation's copy (callers meanwhile wait for it).
std::optional<std::filesystem::path> managed_ffmpeg_path();

// The own path exactly as stored when it names an existing file that is not
// a folder (links followed), else the managed copy when it exists, else none.
std::optional<ResolvedFfmpeg> resolve_ffmpeg();

// The path of the FFmpeg to run, or exactly "ffmpeg:missing".
CommandResult<std::filesystem::path> require_ffmpeg();

// The version token of `-hide_banner -version`'s first output line; none
// when the program cannot be started, does not answer in time, or prints no
// "ffmpeg version " line first.
std::optional<std::string> probe_ffmpeg_version(const std::filesystem::path& executable);
std::optional<std::string> parse_ffmpeg_version(std::string_view output);

// The first absolute entry of `path_variable` (':'-separated) that holds an
// `ffmpeg` that is not a folder.
std::optional<std::filesystem::path> find_ffmpeg_on_path(std::string_view path_variable);

FfmpegStatus build_ffmpeg_status();

// The reply of the FFmpeg commands, every member present:
// {source, path, version, downloaded, downloadBytes, found}
void write_json(core::JsonWriter& out, const FfmpegStatus& value);
// The same as compact JSON text.
std::string serialize_ffmpeg_status(const FfmpegStatus& value);

#ifdef ZUVI_TEST_HOOKS
// Test seams: shorter limits for programs that never end; and forgetting
// that the managed path was computed, so the clean-up runs again.
void set_tool_time_limits(ToolTimeLimits limits);
void forget_managed_path_computed();
#endif

}  // namespace zuvi::ffmpeg
