/*
 * Decides whether a program the user names can serve as FFmpeg, and records the choice. The checks
 * build on each other: the path, then the version probe, then a real run of the filter graph, and
 * the first to fail names the error. Saving comes only after all of them pass, and the status is
 * built after the save.
 */
#include "ffmpeg/path_setting.hpp"

#include "core/propagate.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "storage/app_settings.hpp"

namespace zuvi::ffmpeg {

// Needs no input file, as color and anullsrc generate the frames and the sound. The 4410 samples
// at 44100 Hz last 0.1 s, which is 4800 at 48000 Hz; the sound is then delayed by 480 samples
// (0.01 s) and padded and cut to 0.2 s.
const std::string_view FFMPEG_SELF_TEST_GRAPH =
    "color=c=black:s=64x36:r=24,trim=end_frame=3,setpts=PTS-STARTPTS,tpad=stop_mode=clone:stop_duration=0.1,"
    "scale=32:32:force_original_aspect_ratio=decrease,pad=32:32:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1,fps=24,"
    "format=yuv420p[p0];color=c=black:s=32x32:r=24,trim=end_frame=2,setsar=1,format=yuv420p[p1];"
    "[p0][p1]concat=n=2:v=1:a=0[out];anullsrc=r=44100:cl=mono,atrim=end_sample=4410,aresample=48000,"
    "atrim=end_sample=4800,asetpts=PTS-STARTPTS,pan=stereo|c0=c0|c1=c0,aformat=channel_layouts=stereo,"
    "adelay=480S:all=1,volume=1.000[a0];[a0]amix=inputs=1:duration=longest:dropout_transition=0:normalize=0,"
    "alimiter=limit=0.95:level=disabled,apad=whole_dur=0.200,atrim=0:0.200,asetpts=PTS-STARTPTS[aout]";

std::vector<std::string> ffmpeg_self_test_arguments() {
  // The mapped labels must match the graph's two final outputs, or FFmpeg refuses the command.
  return {"-hide_banner", "-v",   "error", "-filter_complex", std::string(FFMPEG_SELF_TEST_GRAPH),
          "-map",         "[out]", "-map", "[aout]",          "-c:v",
          "libx264",      "-preset", "ultrafast", "-c:a",     "aac",
          "-f",           "null",  "-"};
}

CommandResult<void> verify_ffmpeg_executable(std::string_view path) {
  const std::filesystem::path executable{std::string(path)};
  // A NUL is refused before the file system is asked, because a system call would read the path
  // only up to it.
  if (!path.starts_with('/') || platform::holds_nul(path) || !platform::exists(executable) ||
      platform::is_directory(executable)) {
    return std::unexpected(std::string(ffmpeg_not_found));
  }
  if (!probe_ffmpeg_version(executable)) return std::unexpected(std::string(ffmpeg_not_ffmpeg));
  // Its output is not read: only as much is kept as of any checked program.
  auto run = platform::run_process(executable, ffmpeg_self_test_arguments(),
                                   {.time_limit = tool_time_limits().self_test, .kept_bytes = tool_output_kept_bytes});
  if (!run || !run->exited_cleanly()) return std::unexpected(std::string(ffmpeg_unusable));
  return {};
}

CommandResult<FfmpegStatus> set_ffmpeg_path_job(const std::optional<std::string>& path) {
  if (path) {
    ZUVI_CHECK(verify_ffmpeg_executable(*path));
  }
  ZUVI_CHECK(storage::save_ffmpeg_path_setting(path));
  return build_ffmpeg_status();
}

}  // namespace zuvi::ffmpeg
