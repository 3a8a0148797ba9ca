#include "shell/command_table.hpp"

#include <algorithm>
#include <array>

#include "shell/command_args.hpp"
#include "shell/command_bodies.hpp"

namespace zuvi::shell {

namespace {

using namespace args;
using enum CommandMode;

constexpr std::string_view kAlone = "";
constexpr std::string_view kProjectImport = "Project import task failed: ";
constexpr std::string_view kMediaProbe = "Media probe task failed: ";
constexpr std::string_view kTimelineMediaCache = "Timeline media cache task failed: ";
constexpr std::string_view kTimelineRender = "Timeline render task failed: ";
constexpr std::string_view kFfmpeg = "FFmpeg task failed: ";

// The files of a project import as the JSON list of the table, or one file's
// content as a raw body with its target and name in a header, so that a
// dropped file's bytes never travel as JSON numbers.
CommandOutcome run_project_import(CommandContext& ctx) {
  const bool raw_form = ctx.invocation.raw_body &&
                        std::ranges::any_of(ctx.invocation.headers,
                                            [](const auto& header) { return header.first == project_import_header; });
  if (raw_form) return run_row<bodies::import_project_file_body, ProjectFileBody>(ctx);
  return run_row<bodies::import_project_files, ImportFiles<"files">, Text<"targetPath">>(ctx);
}

// name, mode, job-failure prefix, then the body with its arguments in reading order.
constexpr CommandRow kRows[] = {
    {"copy_output_file", async, kAlone, &run_row<bodies::copy_output_file, Text<"sourcePath">, Text<"targetPath">>},
    {"delete_output_file", sync, kAlone, &run_row<bodies::delete_output_file, Text<"path">>},
    {"open_external_url", sync, kAlone, &run_row<bodies::open_external_url, Text<"url">>},
    {"copy_project_items", sync, kAlone,
     &run_row<bodies::copy_project_items, TextList<"paths">, Text<"targetPath">>},
    {"read_output_file", async, kAlone, &run_row<bodies::read_output_file, Text<"path">>},
    {"resolve_media_file_path", sync, kAlone, &run_row<bodies::resolve_media_file_path, Text<"path">>},
    {"cancel_timeline_render", sync, kAlone, &run_row<bodies::cancel_timeline_render>},
    {"reveal_output_file", sync, kAlone, &run_row<bodies::reveal_output_file, Text<"path">>},
    {"reveal_project_item", sync, kAlone, &run_row<bodies::reveal_project_item, Text<"path">>},
    {"rename_project_item", sync, kAlone, &run_row<bodies::rename_project_item, Text<"path">, Text<"name">>},
    {"write_text_file", sync, kAlone, &run_row<bodies::write_text_file, Text<"path">, Text<"content">>},
    {"create_project_folder", sync, kAlone,
     &run_row<bodies::create_project_folder, Text<"parentPath">, Text<"name">>},
    {"delete_project_item", sync, kAlone, &run_row<bodies::delete_project_item, Text<"path">>},
    {"open_output_file", sync, kAlone, &run_row<bodies::open_output_file, Text<"path">>},
    {"storage_space", sync, kAlone, &run_row<bodies::storage_space, OptText<"workflowPath">>},
    {"get_app_storage_settings", sync, kAlone, &run_row<bodies::get_app_storage_settings>},
    {"update_app_storage_settings", sync, kAlone,
     &run_row<bodies::update_app_storage_settings, StorageUpdate<"update">>},
    {"cancel_ffmpeg_download", sync, kAlone, &run_row<bodies::cancel_ffmpeg_download>},
    {"write_workflow_output_binary_file", async, kAlone,
     &run_row<bodies::write_workflow_output_binary_file, WorkflowOutputBody>},
    {"write_workflow_asset_metadata_file", sync, kAlone,
     &run_row<bodies::write_workflow_asset_metadata_file, Text<"workflowPath">, Text<"name">, Text<"content">>},
    {"download_url_bytes", async, kAlone, &run_row<bodies::download_url_bytes, Text<"url">>},
    {"download_url_to_file", async, kAlone,
     &run_row<bodies::download_url_to_file, Text<"url">, Text<"targetPath">>},
    {"get_workflow_tree", async, kAlone, &run_row<bodies::get_workflow_tree, Text<"workflowPath">>},
    {"import_project_files", async, kProjectImport, &run_project_import},
    {"list_workflow_output_files", async, kAlone,
     &run_row<bodies::list_workflow_output_files, Text<"workflowPath">>},
    {"download_ffmpeg", async, kFfmpeg, &run_row<bodies::download_ffmpeg, Channel<"onProgress">>},
    {"cache_cloud_media", async, kAlone,
     &run_row<bodies::cache_cloud_media, Text<"key">, Text<"url">, Channel<"onProgress">>},
    {"list_local_outputs", async, kAlone, &run_row<bodies::list_local_outputs, OptText<"workflowPath">>},
    {"download_workflow_dependency", async, kAlone,
     &run_row<bodies::download_workflow_dependency, Text<"workflowPath">, Text<"name">, Text<"url">,
              Channel<"onProgress">>},
    {"download_output_media", async, kAlone,
     &run_row<bodies::download_output_media, OptText<"workflowPath">, Text<"name">, Text<"kind">, Text<"url">,
              Channel<"onProgress">>},
    {"prepare_timeline_media_cache", async, kTimelineMediaCache,
     &run_row<bodies::prepare_timeline_media_cache, MediaCacheRequest<"request">>},
    {"probe_media", async, kMediaProbe, &run_row<bodies::probe_media, Text<"path">>},
    {"read_project_output_metadata_for_media", async, kAlone,
     &run_row<bodies::read_project_output_metadata_for_media, Text<"path">>},
    {"read_media_preview_bytes", async, kAlone, &run_row<bodies::read_media_preview_bytes, Text<"path">>},
    {"resolve_media_preview_path", async, kAlone, &run_row<bodies::resolve_media_preview_path, Text<"path">>},
    {"render_timeline", async, kTimelineRender,
     &run_row<bodies::render_timeline, Timeline<"timeline">, Text<"workflowPath">, OptText<"outputDir">,
              Channel<"onProgress">>},
    {"install_studio_update", async, kAlone,
     &run_row<bodies::install_studio_update, ResourceId<"updateRid">, Channel<"onEvent">>},
    {"write_workspace_session", async, kAlone, &run_row<bodies::write_workspace_session, Text<"content">>},
    {"read_workspace_session", async, kAlone, &run_row<bodies::read_workspace_session>},
    {"import_workflow_bytes", async, kAlone, &run_row<bodies::import_workflow_bytes, WorkflowImportBody>},
    {"import_workflow_dependency", async, kAlone,
     &run_row<bodies::import_workflow_dependency, Text<"workflowPath">, Text<"name">, Text<"path">,
              OptChannel<"onProgress">>},
    {"open_workflow_package", async, kAlone, &run_row<bodies::open_workflow_package, Text<"path">>},
    {"save_workflow_package", async, kAlone,
     &run_row<bodies::save_workflow_package, Text<"source">, Text<"destination">, Text<"content">>},
    {"ensure_workflow_draft", async, kAlone, &run_row<bodies::ensure_workflow_draft, Text<"path">>},
    {"set_ffmpeg_path", async, kFfmpeg, &run_row<bodies::set_ffmpeg_path, OptText<"path">>},
    {"ffmpeg_status", async, kFfmpeg, &run_row<bodies::ffmpeg_status>},
};

constexpr std::size_t kRowCount = std::size(kRows);
static_assert(kRowCount == 46);

// Row indexes in ascending byte order of the names, for binary search.
constexpr auto kSortedIndexes = [] {
  std::array<std::size_t, kRowCount> order{};
  for (std::size_t i = 0; i < kRowCount; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) { return kRows[a].name < kRows[b].name; });
  return order;
}();

constexpr auto kNameLengths = [] {
  std::size_t shortest = kRows[0].name.size();
  std::size_t longest = shortest;
  for (const CommandRow& row : kRows) {
    shortest = std::min(shortest, row.name.size());
    longest = std::max(longest, row.name.size());
  }
  return std::array<std::size_t, 2>{shortest, longest};
}();

constexpr bool names_unique() {
  for (std::size_t i = 1; i < kRowCount; ++i) {
    if (kRows[kSortedIndexes[i - 1]].name == kRows[kSortedIndexes[i]].name) return false;
  }
  return true;
}
static_assert(names_unique());

}  // namespace

const CommandRow* find_command(std::string_view name) {
#ifdef ZUVI_TEST_HOOKS
  for (const CommandRow& row : test_rows()) {
    if (row.name == name) return &row;
  }
#endif
  if (name.size() < kNameLengths[0] || name.size() > kNameLengths[1]) return nullptr;
  const auto it = std::lower_bound(kSortedIndexes.begin(), kSortedIndexes.end(), name,
                                   [](std::size_t index, std::string_view wanted) { return kRows[index].name < wanted; });
  if (it == kSortedIndexes.end() || kRows[*it].name != name) return nullptr;
  return &kRows[*it];
}

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace zuvi::shell
