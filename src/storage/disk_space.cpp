/*
 * Measures the free space behind a folder that may not exist yet. `free_disk_bytes` finds an
 * existing folder and its free bytes, and `disk_space_record` turns that into a disk name and a
 * low flag. `ensure_disk_space` makes an error of the flag, while `storage_space` reports the
 * workflow and cache folders side by side. Nothing is cached, so each call asks the platform
 * again.
 */
#include "storage/disk_space.hpp"

#include "core/propagate.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"
#include "platform/volumes.hpp"
#include "projects/path_resolvers.hpp"
#include "projects/path_text.hpp"
#include "storage/storage_settings.hpp"

namespace zuvi::storage {

namespace {

// The first component of a path that has no existing ancestor: "/" for an
// absolute path, else its first name ("." and ".." included), else the text.
std::string first_component(const std::string& text) {
  if (projects::is_absolute_path(text)) return "/";
  const auto names = projects::path_names(text);
  if (names.empty()) return text;
  return std::string(names.front());
}

DiskSpace measure(const std::filesystem::path& folder) { return disk_space_record(folder, free_disk_bytes(folder)); }

}  // namespace

FreeSpace free_disk_bytes(const std::filesystem::path& folder) {
  std::filesystem::path current = folder;
  while (!current.empty()) {
    // With only /data present, /data/new/sub takes two steps up and /data is measured.
    if (platform::is_directory(current)) return FreeSpace{current, platform::free_space(current)};
    std::filesystem::path parent = current.parent_path();
    // The root is its own parent, so without this check a root that is not a directory would loop
    // forever. A relative path shrinks to the empty path instead, which ends the loop.
    if (parent == current) break;
    current = std::move(parent);
  }
  return FreeSpace{};
}

DiskSpace disk_space_record(const std::filesystem::path& folder, const FreeSpace& space) {
  std::optional<std::string> disk;
  if (space.measured) disk = platform::mount_point_of(*space.measured);
  DiskSpace out;
  // The fallback name also serves when a folder was measured but its mount point is unknown.
  out.disk = core::display_text(disk ? *disk : first_component(folder.native()));
  out.free_bytes = space.bytes;
  // The comparison is strict: 1073741824 free bytes are not low, 1073741823 are.
  out.low = space.bytes && *space.bytes < low_disk_threshold_bytes;
  return out;
}

CommandResult<void> ensure_disk_space(const std::filesystem::path& folder) {
  const DiskSpace space = measure(folder);
  if (space.low) return std::unexpected(std::string(disk_space_low_code) + ": " + space.disk);
  return {};
}

CommandResult<StorageSpace> storage_space(const std::optional<std::string>& workflow_path) {
  ZUVI_TRY(storage, load_effective_storage());
  // Starts as the configured folder and is replaced only when the given path resolves and has a
  // parent.
  std::filesystem::path workflow_folder = storage->workflow_dir;
  if (workflow_path) {
    const std::string_view trimmed = core::trim_text(*workflow_path);
    // A path that does not resolve to a document is no error here: the
    // caller only wants to know whether it may write somewhere.
    if (!trimmed.empty()) {
      if (auto document = projects::resolve_workflow_path(trimmed)) {
        if (auto parent = projects::parent_path(*document)) workflow_folder = std::move(*parent);
      }
    }
  }
  return StorageSpace{measure(workflow_folder), measure(storage->cache_dir)};
}

void write_json(core::JsonWriter& out, const DiskSpace& value) {
  out.begin_object().member("disk", value.disk).key("freeBytes");
  // An unknown amount is written as null, so a reader can tell it from a full disk with 0 bytes.
  if (value.free_bytes) {
    out.unsigned_integer(*value.free_bytes);
  } else {
    out.null();
  }
  out.member("low", value.low).end_object();
}

void write_json(core::JsonWriter& out, const StorageSpace& value) {
  out.begin_object().key("workflow");
  write_json(out, value.workflow);
  out.key("cache");
  write_json(out, value.cache);
  out.end_object();
}

}  // namespace zuvi::storage
