#pragma once

// The progress record of downloads and imports: bytes so far and the whole
// size when it is known. Its JSON form is written by the shell's reply
// writers; subsystems only report it through a ProgressFn.

#include <cstdint>
#include <functional>
#include <optional>

namespace zuvi::core {

struct DownloadProgress {
  std::uint64_t received_bytes = 0;
  std::optional<std::uint64_t> total_bytes;  // null when unknown
};

// Where a job reports its progress; an empty function reports nowhere.
// Reporting never fails the job.
using ProgressFn = std::function<void(const DownloadProgress&)>;

}  // namespace zuvi::core
