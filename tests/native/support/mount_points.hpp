#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/volumes.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {

// The mount point that holds `folder` by the system's own account: the
// longest mount point above its real path that lies on the same device.
inline std::string system_mount_point(const std::filesystem::path& folder) {
  struct stat target {};
  EXPECT_EQ(::stat(folder.c_str(), &target), 0) << folder;
  const std::string real = std::filesystem::canonical(folder).string();
  std::string best;
  for (const std::string& point : platform::parse_mount_points(read_file("/proc/self/mountinfo"))) {
    struct stat mounted {};
    const bool above = point == "/" || real == point || real.starts_with(point + "/");
    if (above && ::stat(point.c_str(), &mounted) == 0 && mounted.st_dev == target.st_dev &&
        point.size() > best.size()) {
      best = point;
    }
  }
  return best;
}

}  // namespace zuvi::test
