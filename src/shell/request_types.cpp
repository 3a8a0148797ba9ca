#include "shell/request_types.hpp"

#include <array>
#include <string_view>

namespace zuvi::shell {

namespace {

namespace jr = core::json_read;

struct Member {
  std::string_view key;
  bool required;
};

// Reads member `index` of T from a value that is not null for an optional
// member (a null optional is taken as "no value" before this is called).
template <class T>
using MemberSetter = Read<void> (*)(T& out, std::size_t index, const Json& value);

template <class T, std::size_t N>
struct StructShape {
  std::string_view type;           // "struct RenderTimelineTrack"
  std::string_view length_phrase;  // "struct RenderTimelineTrack with 4 elements"
  std::array<Member, N> members;
  MemberSetter<T> set;
};

template <class T, std::size_t N>
Read<T> read_struct(const Json& value, const StructShape<T, N>& shape) {
  T out{};
  if (value.is_object()) {
    std::array<bool, N> met{};
    // The object's keys come in ascending byte order, as a sorted map holds them.
    for (const auto& [key, member_value] : value.get_ref<const Json::object_t&>()) {
      for (std::size_t i = 0; i < N; ++i) {
        if (shape.members[i].key != key) continue;
        met[i] = true;
        if (!shape.members[i].required && member_value.is_null()) break;
        if (auto read = shape.set(out, i, member_value); !read) return std::unexpected(std::move(read.error()));
        break;
      }
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (shape.members[i].required && !met[i]) return std::unexpected(jr::missing_field(shape.members[i].key));
    }
    return out;
  }
  if (jr::is_sequence(value)) {
    const std::size_t length = jr::sequence_size(value);
    for (std::size_t i = 0; i < N; ++i) {
      if (i >= length) {
        if (shape.members[i].required) return std::unexpected(jr::invalid_length(i, shape.length_phrase));
        continue;
      }
      Json scratch;
      const Json& element = jr::sequence_element(value, i, scratch);
      if (!shape.members[i].required && element.is_null()) continue;
      if (auto read = shape.set(out, i, element); !read) return std::unexpected(std::move(read.error()));
    }
    if (length > N) return std::unexpected(jr::invalid_length(length, "fewer elements in array"));
    return out;
  }
  return std::unexpected(jr::invalid_type(value, shape.type));
}

template <class V, class F>
Read<void> assign(V& target, F&& read) {
  auto value = read();
  if (!value) return std::unexpected(std::move(value.error()));
  target = std::move(*value);
  return {};
}

// --- ProjectImportFileInput ---

Read<void> set_import_file(ProjectImportFileInput& out, std::size_t index, const Json& v) {
  switch (index) {
    case 0: return assign(out.name, [&] { return jr::read_text(v); });
    case 1: return assign(out.source_path, [&] { return jr::read_text(v); });
    default: return assign(out.bytes, [&] { return jr::read_bytes(v); });
  }
}

constexpr StructShape<ProjectImportFileInput, 3> kImportFileShape{
    "struct ProjectImportFileInput",
    "struct ProjectImportFileInput with 3 elements",
    {{{"name", true}, {"sourcePath", false}, {"bytes", false}}},
    &set_import_file};

// --- RenderTimelineAssetRef ---

Read<void> set_asset_ref(RenderTimelineAssetRef& out, std::size_t index, const Json& v) {
  switch (index) {
    case 0: return assign(out.path, [&] { return jr::read_text(v); });
    case 1: return assign(out.project_path, [&] { return jr::read_text(v); });
    default: return assign(out.url, [&] { return jr::read_text(v); });
  }
}

constexpr StructShape<RenderTimelineAssetRef, 3> kAssetRefShape{
    "struct RenderTimelineAssetRef",
    "struct RenderTimelineAssetRef with 3 elements",
    {{{"path", false}, {"projectPath", false}, {"url", false}}},
    &set_asset_ref};

// --- RenderTimelineClip ---

Read<void> set_clip(RenderTimelineClip& out, std::size_t index, const Json& v) {
  switch (index) {
    case 0: return assign(out.asset, [&] { return read_render_timeline_asset_ref(v); });
    case 1: return assign(out.duration_seconds, [&] { return jr::read_f64(v); });
    case 2: return assign(out.kind, [&] { return jr::read_text(v); });
    case 3: return assign(out.name, [&] { return jr::read_text(v); });
    case 4: return assign(out.source_in_seconds, [&] { return jr::read_f64(v); });
    case 5: return assign(out.source_out_seconds, [&] { return jr::read_f64(v); });
    case 6: return assign(out.start_seconds, [&] { return jr::read_f64(v); });
    default: return assign(out.volume, [&] { return jr::read_f64(v); });
  }
}

constexpr StructShape<RenderTimelineClip, 8> kClipShape{
    "struct RenderTimelineClip",
    "struct RenderTimelineClip with 8 elements",
    {{{"asset", false},
      {"durationSeconds", true},
      {"kind", true},
      {"name", true},
      {"sourceInSeconds", false},
      {"sourceOutSeconds", false},
      {"startSeconds", true},
      {"volume", false}}},
    &set_clip};

// --- RenderTimelineTrack ---

Read<void> set_track(RenderTimelineTrack& out, std::size_t index, const Json& v) {
  switch (index) {
    case 0: return assign(out.kind, [&] { return jr::read_text(v); });
    case 1: return assign(out.hidden, [&] { return jr::read_bool(v); });
    case 2: return assign(out.muted, [&] { return jr::read_bool(v); });
    default:
      return assign(out.clips, [&] { return jr::read_list<RenderTimelineClip>(v, read_render_timeline_clip); });
  }
}

constexpr StructShape<RenderTimelineTrack, 4> kTrackShape{
    "struct RenderTimelineTrack",
    "struct RenderTimelineTrack with 4 elements",
    {{{"kind", true}, {"hidden", false}, {"muted", false}, {"clips", true}}},
    &set_track};

// --- RenderTimelineRequest ---

Read<void> set_request(RenderTimelineRequest& out, std::size_t index, const Json& v) {
  switch (index) {
    case 0: return assign(out.name, [&] { return jr::read_text(v); });
    case 1: return assign(out.aspect_ratio, [&] { return jr::read_text(v); });
    case 2: return assign(out.duration_seconds, [&] { return jr::read_f64(v); });
    case 3: return assign(out.fps, [&] { return jr::read_f64(v); });
    case 4: return assign(out.resolution, [&] { return jr::read_text(v); });
    default:
      return assign(out.tracks, [&] { return jr::read_list<RenderTimelineTrack>(v, read_render_timeline_track); });
  }
}

constexpr StructShape<RenderTimelineRequest, 6> kRequestShape{
    "struct RenderTimelineRequest",
    "struct RenderTimelineRequest with 6 elements",
    {{{"name", true},
      {"aspectRatio", true},
      {"durationSeconds", true},
      {"fps", true},
      {"resolution", true},
      {"tracks", true}}},
    &set_request};

// --- TimelineMediaCacheRequest ---

Read<void> set_cache_request(TimelineMediaCacheRequest& out, std::size_t index, const Json& v) {
  switch (index) {
    case 0: return assign(out.clip_id, [&] { return jr::read_text(v); });
    case 1: return assign(out.duration_seconds, [&] { return jr::read_f64(v); });
    case 2: return assign(out.frame_count, [&] { return jr::read_u32(v); });
    case 3: return assign(out.kind, [&] { return jr::read_text(v); });
    case 4: return assign(out.path, [&] { return jr::read_text(v); });
    case 5: return assign(out.waveform_peak_count, [&] { return jr::read_u64(v); });
    default: return assign(out.workflow_path, [&] { return jr::read_text(v); });
  }
}

constexpr StructShape<TimelineMediaCacheRequest, 7> kCacheRequestShape{
    "struct TimelineMediaCacheRequest",
    "struct TimelineMediaCacheRequest with 7 elements",
    {{{"clipId", false},
      {"durationSeconds", false},
      {"frameCount", false},
      {"kind", true},
      {"path", true},
      {"waveformPeakCount", false},
      {"workflowPath", false}}},
    &set_cache_request};

// --- StorageSettingsUpdate ---

Read<void> set_storage_update(StorageSettingsUpdate& out, std::size_t index, const Json& v) {
  switch (index) {
    case 0: return assign(out.default_workflow_dir, [&] { return jr::read_text(v); });
    case 1: return assign(out.output_mode, [&] { return jr::read_text(v); });
    case 2: return assign(out.cache_dir, [&] { return jr::read_text(v); });
    case 3: return assign(out.temp_dir, [&] { return jr::read_text(v); });
    default: return assign(out.cache_limit_gb, [&] { return jr::read_f64(v); });
  }
}

constexpr StructShape<StorageSettingsUpdate, 5> kStorageUpdateShape{
    "struct StorageSettingsUpdate",
    "struct StorageSettingsUpdate with 5 elements",
    {{{"defaultWorkflowDir", true},
      {"outputMode", true},
      {"cacheDir", true},
      {"tempDir", true},
      {"cacheLimitGb", true}}},
    &set_storage_update};

// --- DialogFilter ---

Read<void> set_dialog_filter(DialogFilter& out, std::size_t index, const Json& v) {
  if (index == 0) return assign(out.name, [&] { return jr::read_text(v); });
  return assign(out.extensions, [&] { return jr::read_list<std::string>(v, jr::read_text); });
}

constexpr StructShape<DialogFilter, 2> kDialogFilterShape{
    "struct DialogFilter", "struct DialogFilter with 2 elements", {{{"name", true}, {"extensions", true}}},
    &set_dialog_filter};

}  // namespace

Read<ProjectImportFileInput> read_project_import_file_input(const Json& value) {
  return read_struct(value, kImportFileShape);
}
Read<RenderTimelineAssetRef> read_render_timeline_asset_ref(const Json& value) {
  return read_struct(value, kAssetRefShape);
}
Read<RenderTimelineClip> read_render_timeline_clip(const Json& value) { return read_struct(value, kClipShape); }
Read<RenderTimelineTrack> read_render_timeline_track(const Json& value) { return read_struct(value, kTrackShape); }

Read<std::vector<ProjectImportFileInput>> deserialize_project_import_files(const Json& value) {
  return jr::read_list<ProjectImportFileInput>(value, read_project_import_file_input);
}
Read<RenderTimelineRequest> deserialize_render_timeline_request(const Json& value) {
  return read_struct(value, kRequestShape);
}
Read<TimelineMediaCacheRequest> deserialize_timeline_media_cache_request(const Json& value) {
  return read_struct(value, kCacheRequestShape);
}
Read<StorageSettingsUpdate> deserialize_storage_settings_update(const Json& value) {
  return read_struct(value, kStorageUpdateShape);
}

Read<std::vector<DialogFilter>> deserialize_dialog_filters(const Json& value) {
  return jr::read_list<DialogFilter>(value, [](const Json& filter) { return read_struct(filter, kDialogFilterShape); });
}

}  // namespace zuvi::shell
