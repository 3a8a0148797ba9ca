#pragma once

// The waveform of a clip's sound as the timeline draws it: the audio decoded
// once into a mono signal of 2000 samples a second, reduced to at most a few
// thousand peaks and kept as a small JSON document beside the other cached
// pictures of the media file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.hpp"

namespace zuvi::timeline {

inline constexpr std::uint32_t waveform_sample_rate = 2000;

// -hide_banner -loglevel error -i <input> -vn -ac 1 -ar 2000 -f s16le pipe:1
std::vector<std::string> waveform_decode_arguments(const std::filesystem::path& input);

// The compact document of the peaks of signed 16-bit little-endian samples
// (an odd last byte ignored): {channels, peakCount, peaks, sampleRate,
// samplesPerPeak, schemaVersion}, each peak the largest magnitude of its
// group over 32767, to three decimals and always written with a fraction.
// "Timeline waveform peak cache found no audio samples." when there is not
// one whole sample.
CommandResult<std::string> waveform_peaks_document(std::string_view samples, std::uint64_t peak_count);

// Decodes `input` with FFmpeg and writes the peaks document to `output`
// whole or not at all, creating its folder first.
CommandResult<void> build_waveform_peaks(const std::filesystem::path& ffmpeg, const std::filesystem::path& input,
                                         const std::filesystem::path& output, std::uint64_t peak_count);

}  // namespace zuvi::timeline
