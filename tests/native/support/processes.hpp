#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zuvi::test {

// The state letter of a process from /proc, or '\0' when it is gone.
char process_state(pid_t pid);

// Whether a process the test had killed has died: reaped, or a zombie that
// another parent (init, for the orphans of a killed group) has yet to reap.
// Dying takes a moment after the signal, so this waits up to ten seconds.
bool process_dies(pid_t pid);

// What a tool the test needs (ffprobe, ffmpeg) printed; a failure to start
// or a non-zero exit fails the test and answers "".
std::string run_tool(const std::filesystem::path& tool, const std::vector<std::string>& args);

}  // namespace zuvi::test
