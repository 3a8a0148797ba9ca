#pragma once

// The progress record of downloads and imports: bytes so far and the whole
// size when it is known. Subsystems report it through a ProgressFn; the
// command bodies send it on the call's channel.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace zuvi::core {

class JsonWriter;

struct DownloadProgress {
  std::uint64_t received_bytes = 0;
  std::optional<std::uint64_t> total_bytes;  // null when unknown
};

// Where a job reports its progress; an empty function reports nowhere.
// Reporting never fails the job.
using ProgressFn = std::function<void(const DownloadProgress&)>;

// Where a job that paces its reports reads the time: the steady clock, or a
// test's, which then knows the instant each report was decided on.
using SteadyNowFn = std::function<std::chrono::steady_clock::time_point()>;

// {receivedBytes, totalBytes|null}
void write_json(JsonWriter& out, const DownloadProgress& value);

}  // namespace zuvi::core
