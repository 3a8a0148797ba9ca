#pragma once

// Small pictures of one colour made with the system's FFmpeg, and the colour
// FFmpeg sees in a picture or a video frame: a test of which file a step
// read looks at the colour it made.

#include <filesystem>
#include <string>
#include <vector>

namespace zuvi::test {

// A 64 x 64 PNG of one FFmpeg colour ("red", "blue", "lime") at `path`,
// whatever characters its name holds.
void make_still(const std::filesystem::path& path, const std::string& colour);

// A two-frame animated GIF: `first` for half a second, then `then`.
void make_gif(const std::filesystem::path& path, const std::string& first, const std::string& then);

// "red", "green", "blue", "black" or "other": the colour of the middle
// pixel of frame `frame` (from 0) of a picture or video.
std::string colour_at(const std::filesystem::path& media, int frame = 0);

// The same for frame `frame` of each of several files, in their order, read
// by one FFmpeg run; every one "none" when any file has no such frame.
std::vector<std::string> colours_at(const std::vector<std::filesystem::path>& media, int frame = 0);

}  // namespace zuvi::test
