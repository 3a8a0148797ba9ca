/*
 * Learns a media file's length and channel count by having FFmpeg open it with no output and
 * scanning what it prints to standard error. probe_media_file resolves the path and finds FFmpeg,
 * probe_media_info runs the process and makes sure an input was described, and
 * parse_media_description picks the values out line by line. A duration that does not read becomes
 * an absent value, not an error, so callers must expect a successful probe without one.
 */
#include "ffmpeg/media_probe.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "ffmpeg/ffmpeg_location.hpp"
#include "ffmpeg/plain_input.hpp"
#include "platform/process.hpp"

namespace zuvi::ffmpeg {

namespace {

constexpr std::string_view duration_prefix = "Duration: ";
constexpr std::string_view stream_prefix = "Stream #";
constexpr std::string_view audio_marker = ": Audio: ";

// std::from_chars, unlike strtod, does not follow the locale that GTK sets,
// under which "05.50" would read as 5.
std::optional<double> read_decimal(std::string_view text) {
  // std::from_chars takes a minus sign but refuses a plus, so the plus is dropped by hand.
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses a number with text after it: "12abc" gives none, not 12.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "01:02.50" and "1:00:00.00" in seconds; none when a piece is not a
// non-negative number.
std::optional<double> read_duration(std::string_view line) {
  // The rest of the line follows a comma, as in "00:01:02.50, start: 0.000000"; without a comma,
  // find gives npos and the whole text is kept.
  std::string_view text = core::trim_text(line.substr(0, line.find(',')));
  double seconds = 0;
  while (true) {
    const std::size_t colon = text.find(':');
    const auto piece = read_decimal(text.substr(0, colon));
    // std::from_chars also accepts "nan" and negative numbers, so both are refused here; the "N/A"
    // FFmpeg prints for an unknown length already fails to parse.
    if (!piece || std::isnan(*piece) || *piece < 0) return std::nullopt;
    // Each further piece moves the sum up one base-60 place: "01:02:03.50" goes 1, then 62, then
    // 3723.5.
    seconds = seconds * 60 + *piece;
    if (colon == std::string_view::npos) return seconds;
    text.remove_prefix(colon + 1);
  }
}

std::optional<std::uint64_t> read_count(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "mono" is 1, "N channels" is N, every other layout (or a count that does not read) is 2.
std::uint64_t read_channels(std::string_view stream) {
  std::string_view rest;
  // The layout follows the sample rate: "aac, 48000 Hz, mono, fltp" leaves "mono, fltp". Without a
  // rate, rest stays empty and the answer is 2.
  if (const std::size_t rate = stream.find(" Hz, "); rate != std::string_view::npos) rest = stream.substr(rate + 5);
  const std::string_view layout = core::trim_text(rest.substr(0, rest.find(',')));
  if (const std::size_t space = layout.find(' '); space != std::string_view::npos) {
    if (layout.substr(space + 1) == "channels") return read_count(layout.substr(0, space)).value_or(2);
  }
  return layout == "mono" ? 1 : 2;
}

}  // namespace

MediaProbe parse_media_description(std::string_view description) {
  MediaProbe probe;
  while (!description.empty()) {
    const std::size_t end = description.find('\n');
    std::string_view line = description.substr(0, end);
    // The npos case is kept apart because npos + 1 wraps to 0: nothing would be removed and the
    // loop would never end.
    description.remove_prefix(end == std::string_view::npos ? description.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = core::trim_text(line);
    if (line.starts_with(duration_prefix)) {
      // The first duration that reads is kept; a later line counts only while none has.
      if (!probe.duration_seconds) probe.duration_seconds = read_duration(line.substr(duration_prefix.size()));
    } else if (line.starts_with(stream_prefix) && !probe.audio_channels) {
      // Streams of other kinds lack the marker and are passed over, so a video stream listed first
      // does not use up the one channel count.
      if (const std::size_t audio = line.find(audio_marker); audio != std::string_view::npos) {
        probe.audio_channels = read_channels(line.substr(audio + audio_marker.size()));
      }
    }
  }
  return probe;
}

CommandResult<MediaProbe> probe_media_info(const std::filesystem::path& ffmpeg, const std::filesystem::path& media) {
  // Has to stay alive until the process has ended, since its destructor removes the link FFmpeg
  // may be reading.
  auto input = PlainInput::make(media);
  if (!input) return std::unexpected(plain_input_failure(media, input.error()));
  // The exit code says nothing here: given no output, FFmpeg fails after
  // describing its input.
  auto run = platform::run_process(ffmpeg, {"-hide_banner", "-i", input->path().native()},
                                   {.kept_bytes = media_description_kept_bytes});
  if (!run) {
    return std::unexpected("Failed to run FFmpeg '" + core::display_text(ffmpeg.native()) +
                           "': " + core::os_error_text(run.error()));
  }
  const std::string description = core::display_text(run->err);
  if (description.find("Input #0") == std::string::npos) {
    return std::unexpected("FFmpeg could not read '" + core::display_text(media.native()) + "'.");
  }
  return parse_media_description(description);
}

CommandResult<std::optional<double>> probe_media_file(const projects::WorkflowFileRoots& roots, std::string_view path) {
  ZUVI_TRY(media, projects::resolve_media_path(roots, path));
  ZUVI_TRY(ffmpeg, require_ffmpeg());
  ZUVI_TRY(probe, probe_media_info(*ffmpeg, *media));
  return probe->duration_seconds;
}

}  // namespace zuvi::ffmpeg
