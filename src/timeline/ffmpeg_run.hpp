#pragma once

// The two ways the timeline features run FFmpeg: to its end with its output
// captured, or as one step of a render that reports its encoded time and
// stops when the render is cancelled. Both turn a failure into the texts
// people see, naming the step by its label.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.hpp"
#include "timeline/render_plan.hpp"

namespace zuvi::timeline {

// Runs FFmpeg to its end (no time limit). Errors: "Failed to run FFmpeg for
// {label}: {system error}", "FFmpeg failed to {label}: {error output}" or
// "FFmpeg failed to {label}." when it wrote no error text. The process
// starts in `working_folder` when one is given.
CommandResult<void> run_ffmpeg(const std::filesystem::path& ffmpeg, const std::vector<std::string>& arguments,
                               std::string_view label, const std::filesystem::path& working_folder = {});

// Runs FFmpeg to its end, handing `on_output` its standard output piece by
// piece as it arrives; none of it is kept, so a decode of any length costs
// one piece of memory. `on_output` answering false stops FFmpeg, and the run
// then answers as a failed one. A step may name itself apart in its two
// failures: "Failed to run FFmpeg for {start_label}: ..." and "FFmpeg failed
// to {failure_label}...".
CommandResult<void> run_ffmpeg_streaming(const std::filesystem::path& ffmpeg, const std::vector<std::string>& arguments,
                                         std::string_view start_label, std::string_view failure_label,
                                         const std::function<bool(std::string_view piece)>& on_output);

// Runs one step of a render with "-progress pipe:1 -nostats" before
// `arguments`, handing `progress` the encoded time in seconds of each
// progress line. Nothing starts when the context's cancel check is set, and a
// cancel during the run kills FFmpeg: both answer "timeline-export:cancelled".
// Otherwise the errors of run_ffmpeg. The process starts in
// `working_folder` when one is given.
CommandResult<void> run_ffmpeg_with_progress(const std::filesystem::path& ffmpeg,
                                             const std::vector<std::string>& arguments, std::string_view label,
                                             const RenderContext& context, const EncodedTimeFn& progress,
                                             const std::filesystem::path& working_folder = {});

}  // namespace zuvi::timeline
