#pragma once

// Structured command arguments and their readers. Each reader takes the
// argument's parsed JSON value (object form by key, or array form by
// position) and answers the value or the one message of the first fault.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_read.hpp"
#include "projects/project_import.hpp"
#include "storage/storage_settings.hpp"
#include "timeline/media_cache.hpp"

namespace zuvi::shell {

using projects::ProjectImportFileInput;
using storage::StorageSettingsUpdate;
using timeline::TimelineMediaCacheRequest;

struct RenderTimelineAssetRef {
  std::optional<std::string> path;
  std::optional<std::string> project_path;
  std::optional<std::string> url;
};

struct RenderTimelineClip {
  std::optional<RenderTimelineAssetRef> asset;
  double duration_seconds = 0;
  std::string kind;
  std::string name;
  std::optional<double> source_in_seconds;
  std::optional<double> source_out_seconds;
  double start_seconds = 0;
  std::optional<double> volume;
};

struct RenderTimelineTrack {
  std::string kind;
  std::optional<bool> hidden;
  std::optional<bool> muted;
  std::vector<RenderTimelineClip> clips;
};

struct RenderTimelineRequest {
  std::string name;
  std::string aspect_ratio;
  double duration_seconds = 0;
  double fps = 0;
  std::string resolution;
  std::vector<RenderTimelineTrack> tracks;
};


using core::json_read::Json;
using core::json_read::Read;

Read<std::vector<ProjectImportFileInput>> deserialize_project_import_files(const Json& value);
Read<RenderTimelineRequest> deserialize_render_timeline_request(const Json& value);
Read<TimelineMediaCacheRequest> deserialize_timeline_media_cache_request(const Json& value);
Read<StorageSettingsUpdate> deserialize_storage_settings_update(const Json& value);

// One struct each, for tests and nested use.
Read<ProjectImportFileInput> read_project_import_file_input(const Json& value);
Read<RenderTimelineTrack> read_render_timeline_track(const Json& value);
Read<RenderTimelineClip> read_render_timeline_clip(const Json& value);
Read<RenderTimelineAssetRef> read_render_timeline_asset_ref(const Json& value);

// A file-type filter of the open and save dialogs: extensions without their
// dot; "*" for every file.
struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};
Read<std::vector<DialogFilter>> deserialize_dialog_filters(const Json& value);

}  // namespace zuvi::shell
