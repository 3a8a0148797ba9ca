#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace zuvi::platform {

// Starts `program` (searched in PATH when it holds no '/') with `args` as its
// argument list, never through a shell: standard input from /dev/null, only
// descriptors 0 to 2 inherited, default signal handling, in a session of its
// own. The caller never waits: the child is reaped in the background when it
// exits. Answers the child's pid, or the errno of the failed start (EINVAL
// when the program or an argument holds a NUL, which would cut it short).
std::expected<pid_t, int> spawn_detached(const std::string& program, const std::vector<std::string>& args);

// Starts this program's file again, detached as above, with the arguments
// this process was started with (a restart).
std::expected<pid_t, int> spawn_own_copy();

}  // namespace zuvi::platform
