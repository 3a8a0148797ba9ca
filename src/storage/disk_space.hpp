#pragma once

// Free space of the disks that results and cached media are written to.
//
//   storage_space  (sync)  workflowPath?  -> StorageSpace
//
// A disk is low when its free space is known and below 1 GiB; an unknown
// free space is never low. The disk is named by the mount point of the
// file system that holds the folder (or its nearest existing ancestor).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/command_error.hpp"
#include "core/json_writer.hpp"

namespace zuvi::storage {

inline constexpr std::uint64_t low_disk_threshold_bytes = 1073741824;
inline constexpr std::string_view disk_space_low_code = "DISK_SPACE_LOW";

struct DiskSpace {
  std::string disk;
  std::optional<std::uint64_t> free_bytes;
  bool low = false;
};

struct StorageSpace {
  DiskSpace workflow;
  DiskSpace cache;
};

// What a folder's measurement found: the nearest existing folder at or
// above it (none when the walk ran out of components) and that volume's
// free bytes (none when unknown).
struct FreeSpace {
  std::optional<std::filesystem::path> measured;
  std::optional<std::uint64_t> bytes;
};

// Walks up from `folder` to the first folder that exists and measures its volume.
FreeSpace free_disk_bytes(const std::filesystem::path& folder);

// The record of `folder` after its measurement. The disk is the mount point
// of the measured folder; a folder without an existing ancestor (a relative
// text, the empty text) is named by its first component as written.
DiskSpace disk_space_record(const std::filesystem::path& folder, const FreeSpace& space);

// Fails with exactly "DISK_SPACE_LOW: <disk>" when the folder's disk is low.
CommandResult<void> ensure_disk_space(const std::filesystem::path& folder);

// The workflow document's folder (the default workflow folder when the path
// is missing, blank or does not resolve to a document, silently) and the
// effective cache folder. Fails only when the storage settings cannot be resolved.
CommandResult<StorageSpace> storage_space(const std::optional<std::string>& workflow_path);

void write_json(core::JsonWriter& out, const DiskSpace& value);
void write_json(core::JsonWriter& out, const StorageSpace& value);

}  // namespace zuvi::storage
