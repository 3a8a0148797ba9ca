#pragma once

// The user's own FFmpeg: verified before it is stored, then kept in the
// settings file's `ffmpegPath`.
//
//   set_ffmpeg_path  (async, blocking pool)  path|null  -> FfmpegStatus

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.hpp"
#include "ffmpeg/ffmpeg_location.hpp"

namespace zuvi::ffmpeg {

inline constexpr std::string_view ffmpeg_not_found = "ffmpeg:not-found";
inline constexpr std::string_view ffmpeg_not_ffmpeg = "ffmpeg:not-ffmpeg";
inline constexpr std::string_view ffmpeg_unusable = "ffmpeg:unusable";

// A miniature timeline render: the filters and encoders the renderer uses,
// into the null muxer.
extern const std::string_view FFMPEG_SELF_TEST_GRAPH;
std::vector<std::string> ffmpeg_self_test_arguments();

// The path exactly as given (not trimmed, not made canonical): absolute and
// an existing file that is not a folder, else "ffmpeg:not-found"; printing
// an FFmpeg version first, else "ffmpeg:not-ffmpeg"; passing the self-test
// (exit code 0 within its time limit), else "ffmpeg:unusable".
CommandResult<void> verify_ffmpeg_executable(std::string_view path);

// Verifies a given path (a null one is not verified), stores it with
// storage::save_ffmpeg_path_setting (none removes it; a settings file that
// cannot be read or parsed refuses the change and stays as it was) and
// answers the new status.
CommandResult<FfmpegStatus> set_ffmpeg_path_job(const std::optional<std::string>& path);

}  // namespace zuvi::ffmpeg
