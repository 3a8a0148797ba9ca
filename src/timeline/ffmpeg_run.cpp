/*
 * Starts FFmpeg through platform::run_process and turns what comes back into one CommandResult.
 * The three entry points differ in the options they set: one captures the output, one passes on
 * raw pieces, one reads progress lines and polls for a cancel. Afterwards they share two steps: a
 * process that could not start goes to start_failure, a finished one to outcome_of. The progress
 * run puts its cancel check between the two.
 */
#include "timeline/ffmpeg_run.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "core/os_error.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "ffmpeg/ffmpeg_location.hpp"
#include "platform/process.hpp"

namespace zuvi::timeline {
namespace {

constexpr std::size_t max_error_characters = 1200;
constexpr std::string_view progress_key = "out_time_us=";

CommandError start_failure(std::string_view label, int error) {
  return "Failed to run FFmpeg for " + std::string(label) + ": " + core::os_error_text(error);
}

// Only the exit code decides: error output from a run that ended with 0 is dropped. `detail` is a
// view into `text`, so `text` has to live until the message is built.
CommandResult<void> outcome_of(const platform::RunOutcome& outcome, std::string_view label) {
  if (outcome.exit_code == 0) return {};
  const std::string text = core::display_text(outcome.err);
  const std::string_view detail =
      core::cut_text(core::trim_text(text), max_error_characters, std::numeric_limits<std::size_t>::max());
  // The text was trimmed first, so output of blanks alone counts as none and gets the shorter
  // message.
  if (detail.empty()) return std::unexpected("FFmpeg failed to " + std::string(label) + ".");
  return std::unexpected("FFmpeg failed to " + std::string(label) + ": " + std::string(detail));
}

// The encoded time of an "out_time_us=" line, in seconds; none for other
// keys and for values such as "N/A".
std::optional<double> encoded_seconds(std::string_view line) {
  if (!line.starts_with(progress_key)) return std::nullopt;
  const std::string_view value = core::trim_text(line.substr(progress_key.size()));
  double microseconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), microseconds);
  // The whole value must be a number, and from_chars also accepts "inf" and "nan", hence the
  // finite check. "out_time_us=1500000" gives 1.5.
  if (error != std::errc{} || end != value.data() + value.size() || !std::isfinite(microseconds)) return std::nullopt;
  return microseconds / 1'000'000;
}

}  // namespace

CommandResult<void> run_ffmpeg(const std::filesystem::path& ffmpeg, const std::vector<std::string>& arguments,
                               std::string_view label, const std::filesystem::path& working_folder) {
  platform::RunOptions options;
  options.working_folder = working_folder;
  options.kept_bytes = ffmpeg::tool_output_kept_bytes;  // only the error text's start is shown
  auto outcome = platform::run_process(ffmpeg, arguments, options);
  if (!outcome) return std::unexpected(start_failure(label, outcome.error()));
  return outcome_of(*outcome, label);
}

CommandResult<void> run_ffmpeg_streaming(const std::filesystem::path& ffmpeg, const std::vector<std::string>& arguments,
                                         std::string_view start_label, std::string_view failure_label,
                                         const std::function<bool(std::string_view piece)>& on_output) {
  platform::RunOptions options;
  options.on_output_piece = on_output;
  options.kept_bytes = ffmpeg::tool_output_kept_bytes;
  auto outcome = platform::run_process(ffmpeg, arguments, options);
  if (!outcome) return std::unexpected(start_failure(start_label, outcome.error()));
  return outcome_of(*outcome, failure_label);
}

CommandResult<void> run_ffmpeg_with_progress(const std::filesystem::path& ffmpeg,
                                             const std::vector<std::string>& arguments, std::string_view label,
                                             const RenderContext& context, const EncodedTimeFn& progress,
                                             const std::filesystem::path& working_folder) {
  const auto cancelled = [&] { return context.cancel_requested && context.cancel_requested(); };
  if (cancelled()) return std::unexpected("timeline-export:cancelled");

  // The key=value progress lines go to standard output, where on_output_line reads them, apart
  // from the error text on standard error.
  std::vector<std::string> command = {"-progress", "pipe:1", "-nostats"};
  command.insert(command.end(), arguments.begin(), arguments.end());

  // Set by either callback below and read after the run, to tell a cancel from FFmpeg failing by
  // itself.
  bool stopped_by_cancel = false;
  platform::RunOptions options;
  options.working_folder = working_folder;
  options.kept_bytes = ffmpeg::tool_output_kept_bytes;
  options.on_output_line = [&](std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Checked before the line is read, so a line that arrives after a cancel reports no progress.
    if (cancelled()) {
      stopped_by_cancel = true;
      return false;
    }
    if (const auto seconds = encoded_seconds(line)) progress(*seconds);
    return true;
  };
  // FFmpeg can be quiet for a long while (a slow first frame, the final
  // write of the file); a cancel must not wait for its next line.
  options.should_stop = [&] {
    // Once set, the flag holds even if the cancel check later answers false.
    stopped_by_cancel = stopped_by_cancel || cancelled();
    return stopped_by_cancel;
  };

  auto outcome = platform::run_process(ffmpeg, command, options);
  if (!outcome) return std::unexpected(start_failure(label, outcome.error()));
  // Comes before the exit code is judged: a stopped FFmpeg would otherwise be reported as a failed
  // step.
  if (stopped_by_cancel) return std::unexpected("timeline-export:cancelled");
  return outcome_of(*outcome, label);
}

}  // namespace zuvi::timeline
