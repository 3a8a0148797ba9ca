#pragma once

// Turns the downloaded compressed FFmpeg into the managed executable:
// digest check, gzip decoding into <tools>/8.1.1/ffmpeg.part, executable
// bits, the rename over <tools>/8.1.1/ffmpeg, and the removal of the other
// version folders.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/command_error.hpp"

namespace zuvi::ffmpeg {

inline constexpr std::string_view ffmpeg_download_corrupt = "ffmpeg:download-corrupt";

// "ffmpeg:download-failed {detail}".
std::string ffmpeg_download_failed_message(std::string_view detail);

// Installs `archive` when its SHA-256 is exactly `expected_digest` (lower
// case); a mismatch answers "ffmpeg:download-corrupt" before anything is
// created. Blocks: run it on the blocking pool. Installations in this process
// run one at a time, so one that a cancelled download left running finishes
// before the next one writes the same part file.
CommandResult<void> install_ffmpeg_archive(const std::filesystem::path& archive, std::string_view expected_digest,
                                           const std::filesystem::path& tools_dir);

#ifdef ZUVI_TEST_HOOKS
// Test seams: `hold` runs inside every installation once it is the one
// running (its digest checked, nothing written yet), so a test can keep it
// there; empty ends it. `installations_waiting` counts the installations
// that wait for the one running.
void set_install_hold(std::function<void()> hold);
int installations_waiting();
#endif

}  // namespace zuvi::ffmpeg
