#pragma once

// What the storage checks need to know of the volumes that hold folders:
// their free space and the mount point that names them in messages.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvi::platform {

// Bytes available to the calling user (quotas count) on the volume that
// holds `folder`, which must exist; none when the system cannot say. Builds
// with test hooks answer the decimal value of ZUVI_TEST_FREE_BYTES instead
// whenever that variable is set, so that tests can make any disk low.
std::optional<std::uint64_t> free_space(const std::filesystem::path& folder);

// The mount points listed in the text of /proc/self/mountinfo, in its
// order, with the octal escapes of blanks, tabs, line breaks and
// backslashes ("\040") decoded.
std::vector<std::string> parse_mount_points(std::string_view mountinfo);

// Of `points`, the longest that holds `real_path` (an absolute path without
// links), compared by whole components: "/mnt/a" holds "/mnt/a/b" but not
// "/mnt/ab".
std::optional<std::string> longest_mount_point(const std::vector<std::string>& points, std::string_view real_path);

// The mount point of the file system that holds `existing`: the longest
// mount point of this process's table that holds its real path. None when
// the path cannot be resolved or the table cannot be read.
std::optional<std::string> mount_point_of(const std::filesystem::path& existing);

}  // namespace zuvi::platform
