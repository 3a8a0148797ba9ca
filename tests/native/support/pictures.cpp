/*
 * Runs the system's FFmpeg to make pictures of plain colours and to read colours back as raw RGB
 * bytes. The makers write under a temporary name and rename the result; the readers crop a 2 x 2
 * block from the middle of one frame and class its first pixel. Output too short to hold a pixel,
 * as after a failed run, reads as "none".
 */
#include "support/pictures.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/processes.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;

const fs::path ffmpeg = "/usr/bin/ffmpeg";

// FFmpeg writes under a plain name (it would read a '%' in an output name as
// a frame number), and the file then takes its real one.
void make_then_move(const fs::path& path, std::vector<std::string> args, const std::string& extension) {
  // Made in the target's own folder, so the rename stays within one file system. The name is
  // fixed: two makes with the same extension must not run in one folder at once.
  const fs::path made = path.parent_path() / (".making" + extension);
  args.insert(args.begin(), {"-y", "-hide_banner", "-loglevel", "error"});
  args.push_back(made.native());
  run_tool(ffmpeg, args);
  fs::rename(made, path);
}

}  // namespace

void make_still(const fs::path& path, const std::string& colour) {
  make_then_move(path, {"-f", "lavfi", "-i", "color=c=" + colour + ":s=64x64", "-frames:v", "1", "-update", "1"},
                 ".png");
}

void make_gif(const fs::path& path, const std::string& first, const std::string& then) {
  make_then_move(path,
                 {"-f", "lavfi", "-i",
                  "color=c=" + first + ":s=64x64:r=2:d=0.5[a];color=c=" + then + ":s=64x64:r=2:d=0.5[b];[a][b]concat=n=2:v=1",
                  "-f", "gif"},
                 ".gif");
}

namespace {

// The wide bounds let a shade that lossy coding has shifted keep its name: (240, 20, 10) is still
// "red".
std::string colour_name(const std::string& rgb, std::size_t at) {
  if (rgb.size() < at + 3) return "none";
  const int r = static_cast<unsigned char>(rgb[at]);
  const int g = static_cast<unsigned char>(rgb[at + 1]);
  const int b = static_cast<unsigned char>(rgb[at + 2]);
  const auto only = [](int high, int low1, int low2) { return high > 150 && low1 < 80 && low2 < 80; };
  if (only(r, g, b)) return "red";
  if (only(g, r, b)) return "green";
  if (only(b, r, g)) return "blue";
  if (r < 40 && g < 40 && b < 40) return "black";
  return "other";
}

// The comma inside eq() is escaped because a bare one would end the filter in FFmpeg's graph
// syntax.
std::string middle_of_frame(int frame) {
  return "select=eq(n\\," + std::to_string(frame) + "),crop=2:2:iw/2:ih/2";
}

}  // namespace

std::string colour_at(const fs::path& media, int frame) {
  const std::string rgb = run_tool(ffmpeg, {"-hide_banner", "-loglevel", "error", "-i", media.native(), "-vf",
                                            middle_of_frame(frame), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                                            "rgb24", "-"});
  return colour_name(rgb, 0);
}

std::vector<std::string> colours_at(const std::vector<fs::path>& media, int frame) {
  // The middles side by side in one picture, 2 pixels wide each: one FFmpeg
  // start instead of one per file.
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error"};
  std::string graph;
  std::string stacked;
  for (std::size_t i = 0; i < media.size(); ++i) {
    args.insert(args.end(), {"-i", media[i].native()});
    const std::string label = "[m" + std::to_string(i) + "]";
    // hstack pairs frames by time and wants one pixel format, so each chosen frame gets timestamp
    // 0 and rgb24.
    graph += "[" + std::to_string(i) + ":v:0]" + middle_of_frame(frame) + ",setpts=0,format=rgb24" + label + ";";
    stacked += label;
  }
  // hstack takes two inputs or more, so a single file passes through null instead.
  graph += media.size() == 1 ? stacked + "null[out]" : stacked + "hstack=inputs=" + std::to_string(media.size()) + "[out]";
  args.insert(args.end(), {"-filter_complex", graph, "-map", "[out]", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                           "rgb24", "-"});
  const std::string rgb = run_tool(ffmpeg, args);
  std::vector<std::string> colours;
  // The top row is enough: file i starts at pixel 2 * i, so the third file's colour is bytes 12 to
  // 14.
  for (std::size_t i = 0; i < media.size(); ++i) colours.push_back(colour_name(rgb, i * 2 * 3));
  return colours;
}

}  // namespace zuvi::test
