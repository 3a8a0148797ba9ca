/*
 * Decodes a media file's sound through FFmpeg and folds it into a small JSON document of peaks.
 * The reducer must know the sample count before the first sample, because the group size comes
 * from it, so building starts with a decode that counts the bytes and holds them while they fit.
 * Held bytes are reduced in memory; otherwise a second decode streams into the reducer, whose
 * count also tells whether both decodes had the same length. The output is written last, from the
 * finished document.
 */
#include "timeline/waveform_peaks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/propagate.hpp"
#include "file_helpers/atomic_write.hpp"
#include "core/json_writer.hpp"
#include "core/os_error.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"
#include "timeline/ffmpeg_run.hpp"

namespace zuvi::timeline {
namespace {

constexpr std::string_view no_samples_text = "Timeline waveform peak cache found no audio samples.";
constexpr std::string_view decode_start_label = "timeline waveform peaks";
constexpr std::string_view decode_failure_label = "prepare timeline waveform peaks";

// The 16-bit cast brings back the sign: bytes 0x00 0x80 give 0x8000, which is -32768. Returning 32
// bits lets its magnitude, 32768, be taken without overflow.
std::int32_t sample_of(unsigned char low, unsigned char high) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

}  // namespace

std::vector<std::string> waveform_decode_arguments(const std::filesystem::path& input) {
  // The reducer relies on this format: one channel, two bytes a sample, low byte first. The rate
  // must stay equal to `waveform_sample_rate`, which the document reports.
  return {"-hide_banner", "-loglevel", "error", "-i", input.native(), "-vn", "-ac", "1", "-ar", "2000",
          "-f",           "s16le",     "pipe:1"};
}

WaveformPeakReducer::WaveformPeakReducer(std::uint64_t sample_count, std::uint64_t peak_count)
    : sample_count_(sample_count) {
  const std::uint64_t groups = std::max<std::uint64_t>(peak_count, 1);
  // Rounded up so that there are never more peaks than asked for, though there may be fewer: 10
  // samples for 6 peaks make groups of 2 and so 5 peaks. A peak count of 0 counts as 1.
  per_peak_ = std::max<std::uint64_t>(1, sample_count / groups + (sample_count % groups != 0 ? 1 : 0));
  peaks_.reserve(sample_count / per_peak_ + (sample_count % per_peak_ != 0 ? 1 : 0));
}

bool WaveformPeakReducer::take(std::int32_t sample) {
  if (seen_ == sample_count_) {
    overrun_ = true;
    return false;
  }
  largest_ = std::max(largest_, std::abs(sample));
  ++seen_;
  // The last group closes at the announced end even when short: 10 samples in groups of 3 end with
  // a group of one.
  if (++in_group_ == per_peak_ || seen_ == sample_count_) {
    peaks_.push_back(largest_);
    largest_ = 0;
    in_group_ = 0;
  }
  return true;
}

bool WaveformPeakReducer::add(std::string_view bytes) {
  if (overrun_) return false;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t next = 0;
  // Joins a sample cut between two pieces: pieces of 3 and 3 bytes give one sample, then the held
  // byte with the next piece's first, then a last whole one. An empty piece leaves the held byte
  // waiting.
  if (low_byte_ && !bytes.empty()) {
    if (!take(sample_of(*low_byte_, data[0]))) return false;
    low_byte_.reset();
    next = 1;
  }
  // Written as `next + 1` because `bytes.size() - 1` would wrap around for an empty piece.
  for (; next + 1 < bytes.size(); next += 2) {
    if (!take(sample_of(data[next], data[next + 1]))) return false;
  }
  if (next < bytes.size()) low_byte_ = data[next];
  return true;
}

std::optional<std::string> WaveformPeakReducer::document() const {
  if (!complete()) return std::nullopt;
  const std::uint64_t peaks = peaks_.size();
  core::JsonWriter out(64 + peaks * 6);
  out.begin_object().member("channels", std::uint64_t{1}).member("peakCount", peaks).key("peaks").begin_array();
  for (const std::int32_t largest : peaks_) {
    // A magnitude of 16384 gives 0.5. The largest, 32768, lies just above the divisor, and the
    // rounding brings it back to 1.
    const double peak = std::round(static_cast<double>(largest) / 32767.0 * 1000.0) / 1000.0;
    // Whole values keep their fraction ("1.0"), which the shortest form of a number drops.
    out.raw_value(core::float_text(peak));
  }
  out.end_array()
      .member("sampleRate", std::uint64_t{waveform_sample_rate})
      .member("samplesPerPeak", per_peak_)
      .member("schemaVersion", std::uint64_t{1})
      .end_object();
  return out.take();
}

CommandResult<std::string> waveform_peaks_document(std::string_view samples, std::uint64_t peak_count) {
  const std::uint64_t count = samples.size() / 2;
  if (count == 0) return std::unexpected(std::string(no_samples_text));
  WaveformPeakReducer reducer(count, peak_count);
  reducer.add(samples.substr(0, count * 2));
  // Holds a value here, since the reducer was fed exactly the samples it was told to expect.
  return *reducer.document();
}

CommandResult<void> build_waveform_peaks(const std::filesystem::path& ffmpeg, const std::filesystem::path& input,
                                         const std::filesystem::path& output, std::uint64_t peak_count,
                                         std::size_t held_bytes) {
  const std::filesystem::path folder = output.parent_path();
  if (auto made = platform::make_directories(folder); !made) {
    return std::unexpected("Failed to create waveform peak cache '" + core::display_text(folder.native()) +
                           "': " + core::os_error_text(made.error()));
  }
  const std::vector<std::string> arguments = waveform_decode_arguments(input);

  // The group size follows from the sample count, which only the decode's
  // end tells: a short decode is held whole, a longer one only counted.
  std::string held;
  // Counted for every piece, held or not, because the second decode needs the full length.
  std::uint64_t decoded_bytes = 0;
  bool held_whole = true;
  auto counted = run_ffmpeg_streaming(ffmpeg, arguments, decode_start_label, decode_failure_label,
                                      [&](std::string_view piece) {
                                        decoded_bytes += piece.size();
                                        // A decode of exactly `held_bytes` is still held. The
                                        // first piece beyond it drops everything for good, and
                                        // later pieces are only counted.
                                        if (held_whole && held.size() + piece.size() <= held_bytes) {
                                          held.append(piece);
                                        } else if (held_whole) {
                                          held_whole = false;
                                          // The swap gives the memory back at once, where clearing
                                          // the string could keep its capacity.
                                          std::string().swap(held);
                                        }
                                        return true;
                                      });
  if (!counted) return std::unexpected(std::move(counted.error()));

  std::string document;
  if (held_whole) {
    ZUVI_TRY(made, waveform_peaks_document(held, peak_count));
    document = std::move(*made);
  } else {
    // The division drops an odd last byte, which the reducer likewise holds without counting as a
    // sample.
    const std::uint64_t sample_count = decoded_bytes / 2;
    if (sample_count == 0) return std::unexpected(std::string(no_samples_text));
    WaveformPeakReducer reducer(sample_count, peak_count);
    auto folded = run_ffmpeg_streaming(ffmpeg, arguments, decode_start_label, decode_failure_label,
                                       [&](std::string_view piece) { return reducer.add(piece); });
    // A file replaced between the two decodes gives other samples: its
    // peaks would be those of neither file.
    const std::string changed = "FFmpeg decoded '" + core::display_text(input.native()) +
                                "' differently a second time while preparing timeline waveform peaks.";
    // Looked at before the run's own result: the reducer refuses a piece on overrun, and if that
    // makes the run fail, the changed sound is the reason to report.
    if (reducer.overrun()) return std::unexpected(changed);
    if (!folded) return std::unexpected(std::move(folded.error()));
    auto made = reducer.document();
    // With an overrun ruled out, no document means that the second decode gave fewer samples than
    // the first.
    if (!made) return std::unexpected(changed);
    document = std::move(*made);
  }
  // Two clips of one file may build the same peaks at once, and a run that
  // is stopped must not leave a half file that later calls would reuse.
  if (auto written = file_helpers::write_file_atomically(output, document); !written) {
    return std::unexpected("Failed to write waveform peak cache '" + core::display_text(output.native()) +
                           "': " + core::os_error_text(written.error()));
  }
  return {};
}

}  // namespace zuvi::timeline
