#pragma once

// The FFmpeg commands as the command table calls them: parsed arguments in,
// the reply or one error text out; the probe's reply record and its writer.

#include <optional>
#include <string>

#include "core/command_reply.hpp"
#include "core/command_run.hpp"
#include "core/json_writer.hpp"
#include "core/progress_channel.hpp"
#include "ffmpeg/download_task.hpp"
#include "projects/workflow_file_roots.hpp"

namespace zuvi::ffmpeg {

struct MediaProbeResult {
  std::optional<double> duration_seconds;  // null when absent or not finite
};

// {durationSeconds|null}
void write_json(core::JsonWriter& out, const MediaProbeResult& value);

namespace commands {

using core::CommandRun;

CommandOutcome cancel_ffmpeg_download(CommandRun& run);
CommandOutcome download_ffmpeg(CommandRun& run, core::ProgressChannel on_progress);
CommandOutcome probe_media(CommandRun& run, const projects::WorkflowFileRoots& roots, std::string path);
CommandOutcome set_ffmpeg_path(CommandRun& run, std::optional<std::string> path);
CommandOutcome ffmpeg_status(CommandRun& run);

}  // namespace commands

}  // namespace zuvi::ffmpeg
