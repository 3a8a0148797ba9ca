#pragma once

// An FFmpeg stand-in for render tests: its first progress run floods its
// standard output before doing its real work, as an encoder gone wild
// would, once with lines and once with bytes that never end a line.

#include <filesystem>
#include <string>
#include <vector>

namespace zuvi::test {

struct StdoutFlood {
  std::string name;
  std::string command;  // a shell pipeline writing the flood to standard output
};

// Progress lines `line` without pause (64 MiB of them), and 256 MiB without a line end.
inline std::vector<StdoutFlood> stdout_floods(const std::string& line) {
  return {{"progress lines without pause", "/usr/bin/yes " + line + " | /usr/bin/head -c 67108864"},
          {"bytes that never end a line", "/usr/bin/head -c 268435456 /dev/zero"}};
}

// The start of the stand-in's script: the first run given `-progress` runs
// `flood` and leaves the file `flooded` to say so; every run then goes on
// with what follows in the script.
inline std::string flood_before_first_progress(const std::filesystem::path& flooded, const std::string& flood) {
  return "if [ \"$1\" = -progress ] && [ ! -e '" + flooded.native() + "' ]; then : > '" + flooded.native() + "'; " +
         flood + "; fi\n";
}

}  // namespace zuvi::test
