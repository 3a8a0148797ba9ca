#pragma once

// The installation of an offered update: the package is downloaded
// resumably into the update cache, checked against the verifying key, and
// only the verified bytes go to the window shell's updater, which starts the
// installer. Progress goes out as StudioUpdateEvents.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app_update/update_resource.hpp"

namespace zuvi::app_update {

struct StudioUpdateEvent {
  enum class Kind { progress, installing };
  Kind kind = Kind::progress;
  std::uint64_t received_bytes = 0;
  std::optional<std::uint64_t> total_bytes;
};

// Compact JSON, members in the order event, receivedBytes, totalBytes.
std::string serialize_studio_update_event(const StudioUpdateEvent& event);

// The 64 hex digits of SHA-256 over version, a line feed and the trimmed
// signature: a new version or a re-signed package never resumes an old part.
std::string update_cache_identity(std::string_view version, std::string_view signature);

// "studio-updates" below the local data folder.
std::filesystem::path update_cache_folder(const std::filesystem::path& local_data);

inline constexpr std::string_view kNoVerifyingKeyText = "The update verifying key is not configured.";
inline constexpr std::string_view kUnknownPathText = "unknown path";

using JobAnswer = std::expected<std::string, std::string>;
// Runs one step as a blocking job. The outer error is the runtime's text for
// a job that failed itself (it threw or was lost); the inner answer is the
// step's own.
using JobRunner = std::function<std::expected<JobAnswer, std::string>(std::function<JobAnswer()>)>;

struct StudioUpdateInstall {
  UpdateResource update;
  // None, or empty: no key is configured.
  std::optional<std::string> public_key;
  std::function<std::expected<std::filesystem::path, std::string>()> local_data_folder;
  // Failures to deliver are the sender's to ignore.
  std::function<void(const StudioUpdateEvent&)> send_event;
  // The updater's install operation: takes the verified bytes and `stop`,
  // starts the installer unless the stop came first, answers its error text
  // when none started.
  std::function<std::expected<void, std::string>(const UpdateResource&, std::string bytes, std::stop_token stop)>
      install;
  JobRunner run_job;
  std::stop_token stop;
};

// Blocks for the whole download: run it on the blocking pool. Holds the
// cache lock from before the download until it answers. The cache files go
// once an installer has started or the package failed its check; a stop, a
// lost job or an installer that did not start leaves them for the next
// install of the same update. A stop is heard until the installer is
// started; one that comes while it is being started waits for the start,
// and the install has happened.
std::expected<void, std::string> install_studio_update(const StudioUpdateInstall& request);

#ifdef ZUVI_TEST_HOOKS
// Test seam: called inside the signature check's job, right before the
// check reads the package (nullptr ends it).
void set_verification_observer(void (*observer)());
#endif

}  // namespace zuvi::app_update
