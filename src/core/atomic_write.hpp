#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

namespace zuvi::core {

struct AtomicWriteOptions {
  // Create missing parent folders first.
  bool create_parents = false;
};

// Replaces (or creates) `target` with `bytes` so that readers see either the
// old or the new content, never a mix: the bytes go to a staged file in the
// target's real folder (a symlinked target is followed to its file), an
// existing file's mode is kept, and the file is then moved over the target.
// On failure no temporary file is left behind and the target is untouched;
// temporaries that an earlier write of the target left when its process was
// killed are removed. A target that exists and is not a regular file is
// refused (EISDIR for a folder, EINVAL for a FIFO, socket or device), as is a
// path holding a NUL (EINVAL). The error is the errno value of the step that
// failed.
std::expected<void, int> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                               const AtomicWriteOptions& options = {});

#ifdef ZUVI_TEST_HOOKS
// Test seam: when set, the next atomic writes fail with this errno right
// before the move, after the temporary file has been written.
void set_atomic_write_failure_before_move(int error_number);
#endif

}  // namespace zuvi::core
