#pragma once

// A temporary user for the FFmpeg tests: HOME and XDG folders, a folder of
// fake programs, an empty folder standing for the executable's folder, a
// PATH of the test's choosing and the once-per-process clean-up made due
// again. Fake programs are shell scripts; they log how they were run.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "ffmpeg/ffmpeg_location.hpp"
#include "ffmpeg/legacy_migration.hpp"
#include "host/test_home.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {

struct FfmpegHome : TestHome {
  std::filesystem::path bin = root / "bin";
  std::filesystem::path resources = root / "resources";
  std::filesystem::path settings = config / "studio.zuvi.desktop" / "settings.json";
  std::filesystem::path managed = data / "studio.zuvi.desktop" / "tools" / "ffmpeg" / "8.1.1" / "ffmpeg";

  FfmpegHome() {
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(resources);
    env.set("PATH", "/nonexistent");
    ffmpeg::set_legacy_resource_dir(resources);
    ffmpeg::forget_managed_path_computed();
  }
  ~FfmpegHome() {
    ffmpeg::set_legacy_resource_dir(std::nullopt);
    ffmpeg::set_tool_time_limits({});
  }

  // An executable script at `path` with `body` after its "#!/bin/sh" line.
  static std::filesystem::path script_at(const std::filesystem::path& path, const std::string& body) {
    std::filesystem::create_directories(path.parent_path());
    write_file(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
  }
  std::filesystem::path script(const std::string& name, const std::string& body) const {
    return script_at(bin / name, body);
  }

  // A fake FFmpeg: answers -version with `version_line`, logs every other
  // run's arguments one per line into <name>.log and ends with `self_test_exit`.
  std::filesystem::path fake_ffmpeg(const std::string& name, const std::string& version_line = "ffmpeg version 9.9-fake",
                                    int self_test_exit = 0) const {
    return script(name, "if [ \"$2\" = -version ]; then printf '%s\\n' '" + version_line + "'; exit 0; fi\n" +
                            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.log\"\nexit " +
                            std::to_string(self_test_exit) + "\n");
  }
};

}  // namespace zuvi::test
