#pragma once

// The waveform of a clip's sound as the timeline draws it: the audio decoded
// once into a mono signal of 2000 samples a second, reduced to at most a few
// thousand peaks and kept as a small JSON document beside the other cached
// pictures of the media file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.hpp"

namespace zuvi::timeline {

inline constexpr std::uint32_t waveform_sample_rate = 2000;

// How much of a decode is held to be reduced at its end: sound up to about
// seventeen minutes is decoded once. Longer sound is decoded twice, first to
// count its samples and then to fold them into their peaks as they arrive,
// so that memory never grows with the length of the media.
inline constexpr std::size_t waveform_held_bytes = std::size_t{4} << 20;

// -hide_banner -loglevel error -i <input> -vn -ac 1 -ar 2000 -f s16le pipe:1
std::vector<std::string> waveform_decode_arguments(const std::filesystem::path& input);

// Folds signed 16-bit little-endian samples, fed in pieces of any size (a
// piece may end inside a sample), into the peaks of a sound whose sample
// count is known before the first one comes: the samples fall in groups of
// ceil(count / peak count), each peak the largest magnitude of its group.
// It holds the peaks alone, whatever the length.
class WaveformPeakReducer {
 public:
  WaveformPeakReducer(std::uint64_t sample_count, std::uint64_t peak_count);

  // False, taking nothing more, once more samples came than announced.
  bool add(std::string_view bytes);
  // Whether exactly the announced samples came (an odd last byte aside).
  [[nodiscard]] bool complete() const { return seen_ == sample_count_ && !overrun_; }
  // Whether more came than announced.
  [[nodiscard]] bool overrun() const { return overrun_; }
  // The compact document {channels, peakCount, peaks, sampleRate,
  // samplesPerPeak, schemaVersion}, each peak over 32767, to three decimals
  // and always written with a fraction; none unless complete.
  [[nodiscard]] std::optional<std::string> document() const;

 private:
  bool take(std::int32_t sample);

  std::uint64_t sample_count_;
  std::uint64_t per_peak_;
  std::uint64_t seen_ = 0;
  std::uint64_t in_group_ = 0;
  std::int32_t largest_ = 0;
  std::optional<unsigned char> low_byte_;  // the first half of a sample cut by a piece's end
  bool overrun_ = false;
  std::vector<std::int32_t> peaks_;  // the largest magnitude of each finished group
};

// The document of all of `samples` (an odd last byte ignored).
// "Timeline waveform peak cache found no audio samples." when there is not
// one whole sample.
CommandResult<std::string> waveform_peaks_document(std::string_view samples, std::uint64_t peak_count);

// Decodes `input` with FFmpeg and writes the peaks document to `output`
// whole or not at all, creating its folder first. A decode longer than
// `held_bytes` is decoded a second time (see waveform_held_bytes).
CommandResult<void> build_waveform_peaks(const std::filesystem::path& ffmpeg, const std::filesystem::path& input,
                                         const std::filesystem::path& output, std::uint64_t peak_count,
                                         std::size_t held_bytes = waveform_held_bytes);

}  // namespace zuvi::timeline
