#pragma once

// How a media file is handed to FFmpeg so that it reads exactly that file.
//
// FFmpeg takes an input path holding a '%' for a numbered picture sequence
// whenever it reads the file as a picture: "%03d.png" shows a sibling
// "000.png", "my%20dog.png" (as names taken from URLs keep their escapes)
// shows nothing or "my00000000000000000000dog.png". Such a path reaches FFmpeg
// as a link of a plain name to the file instead.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zuvi::ffmpeg {

// Whether FFmpeg may read the path as a pattern instead of a file name.
bool may_read_as_pattern(std::string_view path);

class PlainInput {
 public:
  // The media's own path when FFmpeg takes it as it is; otherwise a link to
  // it named "input" plus the media's extension, in a new private folder of
  // the temporary folder (a folder whose own path FFmpeg reads literally,
  // which the media's folders need not be). The link and its folder go with
  // the object. The error is the errno of making them.
  static std::expected<PlainInput, int> make(const std::filesystem::path& media);

  PlainInput(PlainInput&& other) noexcept;
  PlainInput& operator=(PlainInput&&) = delete;
  PlainInput(const PlainInput&) = delete;
  PlainInput& operator=(const PlainInput&) = delete;
  ~PlainInput();

  // What to give FFmpeg for the media.
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  PlainInput() = default;

  std::filesystem::path path_;
  std::filesystem::path folder_;  // the private folder holding the link; empty without one
};

// "Failed to prepare '{media}' for FFmpeg: {system error}".
std::string plain_input_failure(const std::filesystem::path& media, int error);

// Whether the file begins as a GIF does ("GIF87a" or "GIF89a"), which FFmpeg
// then reads as an animation whatever its name.
bool is_gif_file(const std::filesystem::path& path);

}  // namespace zuvi::ffmpeg
