#include "timeline/waveform_peaks.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/atomic_write.hpp"
#include "core/json_writer.hpp"
#include "core/os_error.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"
#include "timeline/ffmpeg_run.hpp"

namespace zuvi::timeline {
namespace {

std::int32_t sample_at(std::string_view samples, std::size_t index) {
  const auto low = static_cast<unsigned char>(samples[2 * index]);
  const auto high = static_cast<unsigned char>(samples[2 * index + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

}  // namespace

std::vector<std::string> waveform_decode_arguments(const std::filesystem::path& input) {
  return {"-hide_banner", "-loglevel", "error", "-i", input.native(), "-vn", "-ac", "1", "-ar", "2000",
          "-f",           "s16le",     "pipe:1"};
}

CommandResult<std::string> waveform_peaks_document(std::string_view samples, std::uint64_t peak_count) {
  const std::uint64_t count = samples.size() / 2;
  if (count == 0) return std::unexpected("Timeline waveform peak cache found no audio samples.");
  const std::uint64_t groups = std::max<std::uint64_t>(peak_count, 1);
  const std::uint64_t per_peak = std::max<std::uint64_t>(1, (count + groups - 1) / groups);
  const std::uint64_t peaks = (count + per_peak - 1) / per_peak;

  core::JsonWriter out(64 + peaks * 6);
  out.begin_object().member("channels", std::uint64_t{1}).member("peakCount", peaks).key("peaks").begin_array();
  for (std::uint64_t first = 0; first < count; first += per_peak) {
    std::int32_t largest = 0;
    for (std::uint64_t i = first; i < std::min(count, first + per_peak); ++i) {
      largest = std::max(largest, std::abs(sample_at(samples, i)));
    }
    const double peak = std::round(static_cast<double>(largest) / 32767.0 * 1000.0) / 1000.0;
    // Whole values keep their fraction ("1.0"), which the shortest form of a number drops.
    out.raw_value(core::float_text(peak));
  }
  out.end_array()
      .member("sampleRate", std::uint64_t{waveform_sample_rate})
      .member("samplesPerPeak", per_peak)
      .member("schemaVersion", std::uint64_t{1})
      .end_object();
  return out.take();
}

CommandResult<void> build_waveform_peaks(const std::filesystem::path& ffmpeg, const std::filesystem::path& input,
                                         const std::filesystem::path& output, std::uint64_t peak_count) {
  const std::filesystem::path folder = output.parent_path();
  if (auto made = platform::make_directories(folder); !made) {
    return std::unexpected("Failed to create waveform peak cache '" + core::display_text(folder.native()) +
                           "': " + core::os_error_text(made.error()));
  }
  auto samples = run_ffmpeg_for_output(ffmpeg, waveform_decode_arguments(input), "timeline waveform peaks",
                                       "prepare timeline waveform peaks");
  if (!samples) return std::unexpected(std::move(samples.error()));
  auto document = waveform_peaks_document(*samples, peak_count);
  if (!document) return std::unexpected(std::move(document.error()));
  // Two clips of one file may build the same peaks at once, and a run that
  // is stopped must not leave a half file that later calls would reuse.
  if (auto written = core::write_file_atomically(output, *document); !written) {
    return std::unexpected("Failed to write waveform peak cache '" + core::display_text(output.native()) +
                           "': " + core::os_error_text(written.error()));
  }
  return {};
}

}  // namespace zuvi::timeline
