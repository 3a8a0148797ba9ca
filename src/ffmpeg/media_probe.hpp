#pragma once

// The length of a media file and the channel count of its first audio
// stream, read from the description FFmpeg prints when it opens an input.
//
//   probe_media  (async, blocking pool)  path  -> {durationSeconds|null}

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/command_error.hpp"
#include "projects/path_resolvers.hpp"

namespace zuvi::ffmpeg {

struct MediaProbe {
  std::optional<double> duration_seconds;
  std::optional<std::uint64_t> audio_channels;  // present exactly when an audio stream was described
};

// Reads FFmpeg's description of its inputs (its standard error). Numbers are
// read the same under every locale.
MediaProbe parse_media_description(std::string_view description);

// Runs `ffmpeg -hide_banner -i <media>`, the media given as a plain input
// (ffmpeg/plain_input.hpp). "Failed to run FFmpeg '{0}': {1}" when it cannot
// start; "FFmpeg could not read '{0}'." when it described no input.
CommandResult<MediaProbe> probe_media_info(const std::filesystem::path& ffmpeg, const std::filesystem::path& media);

// The media path resolved first (its errors unchanged), then FFmpeg
// ("ffmpeg:missing"), then the probe; answers the duration.
CommandResult<std::optional<double>> probe_media_file(const projects::WorkflowFileRoots& roots, std::string_view path);

}  // namespace zuvi::ffmpeg
