/*
 * Ties each command name to the function that reads its arguments and runs it, in one constant
 * array. From that array the compiler derives a sorted index and the range of name lengths, and
 * checks that no name occurs twice, so a new row needs no registration elsewhere in this file
 * beyond the expected count. A lookup tests the length, searches the index and returns a pointer
 * to the row. The caller then has the row's mode, failure prefix, dispatch step and page-bound
 * kind in one place.
 */
#include "shell/command_table.hpp"

#include <algorithm>
#include <array>

#include "app_update/commands.hpp"
#include "ffmpeg/commands.hpp"
#include "file_helpers/text_file.hpp"
#include "local_media/commands.hpp"
#include "output_download/commands.hpp"
#include "outputs/commands.hpp"
#include "platform/desktop_openers.hpp"
#include "projects/commands.hpp"
#include "shell/command_args.hpp"
#include "storage/commands.hpp"
#include "timeline/commands.hpp"
#include "workflow_package/commands.hpp"
#include "workspace_session/commands.hpp"

namespace zuvi::shell {

namespace {

using namespace args;
using enum CommandMode;

constexpr std::string_view kAlone = "";
// These prefixes end in a colon and a space because the runtime's failure text follows them, as in
// "Media probe task failed: " and then the text.
constexpr std::string_view kProjectImport = "Project import task failed: ";
constexpr std::string_view kMediaProbe = "Media probe task failed: ";
constexpr std::string_view kTimelineMediaCache = "Timeline media cache task failed: ";
constexpr std::string_view kTimelineRender = "Timeline render task failed: ";
// Shared by the rows download_ffmpeg, set_ffmpeg_path and ffmpeg_status. The probe_media row has
// its own prefix although its body lives in the ffmpeg namespace too.
constexpr std::string_view kFfmpeg = "FFmpeg task failed: ";

// The files of a project import as the JSON list of the table, or one file's
// content as a raw body with its target and name in a header, so that a
// dropped file's bytes never travel as JSON numbers.
CommandOutcome run_project_import(CommandContext& ctx) {
  // Both conditions are needed. A raw body without the import header falls through to the JSON
  // form, where an argument lookup can report it as `raw_body`; a header beside a JSON body
  // changes nothing.
  const bool raw_form = ctx.invocation.raw_body &&
                        std::ranges::any_of(ctx.invocation.headers,
                                            [](const auto& header) { return header.first == project_import_header; });
  // Both forms belong to the one row "import_project_files", so they share its mode and its
  // job-failure prefix. The template arguments after the function are its arguments in reading
  // order and must match its parameters.
  if (raw_form) return run_row<projects::commands::import_project_file_body, Roots, ProjectFileBody>(ctx);
  return run_row<projects::commands::import_project_files, Roots, ImportFiles<"files">, Text<"targetPath">>(ctx);
}

// Short name for the rows that fetch media over the network; it goes in a row's last field, which
// is left out for commands that do not end with their page.
constexpr PageWork kMediaDownload = PageWork::media_download;

// name, mode, job-failure prefix, then the body with its arguments in reading
// order (a row with an argument taken at dispatch made with claimed_row), and
// for long work the kind that ends with its page.
constexpr CommandRow kRows[] = {
    {"copy_output_file", async, kAlone, &run_row<outputs::commands::copy_output_file, Roots, Text<"sourcePath">, Text<"targetPath">>},
    {"delete_output_file", sync, kAlone, &run_row<outputs::commands::delete_output_file, Roots, Text<"path">>},
    {"open_external_url", sync, kAlone, &run_row<platform::open_external_url, Text<"url">>},
    {"copy_project_items", sync, kAlone,
     &run_row<projects::commands::copy_project_items, Roots, TextList<"paths">, Text<"targetPath">>},
    {"read_output_file", async, kAlone, &run_row<outputs::commands::read_output_file, Roots, Text<"path">>},
    {"resolve_media_file_path", sync, kAlone, &run_row<outputs::commands::resolve_media_file_path, Roots, Text<"path">>},
    {"cancel_timeline_render", sync, kAlone, &run_row<timeline::commands::cancel_timeline_render>},
    {"reveal_output_file", async, kAlone, &run_row<outputs::commands::reveal_output_file, Roots, Text<"path">>},
    {"reveal_project_item", async, kAlone, &run_row<projects::commands::reveal_project_item, Roots, Text<"path">>},
    {"rename_project_item", sync, kAlone, &run_row<projects::commands::rename_project_item, Roots, Text<"path">, Text<"name">>},
    {"write_text_file", sync, kAlone, &run_row<file_helpers::write_text_file, Text<"path">, Text<"content">>},
    {"create_project_folder", sync, kAlone,
     &run_row<projects::commands::create_project_folder, Roots, Text<"parentPath">, Text<"name">>},
    {"delete_project_item", sync, kAlone, &run_row<projects::commands::delete_project_item, Roots, Text<"path">>},
    {"open_output_file", sync, kAlone, &run_row<outputs::commands::open_output_file, Roots, Text<"path">>},
    {"storage_space", sync, kAlone, &run_row<storage::commands::storage_space, OptText<"workflowPath">>},
    {"get_app_storage_settings", sync, kAlone, &run_row<storage::commands::get_app_storage_settings>},
    {"update_app_storage_settings", sync, kAlone,
     &run_row<local_media::commands::update_app_storage_settings, StorageUpdate<"update">>},
    {"cancel_ffmpeg_download", sync, kAlone, &run_row<ffmpeg::commands::cancel_ffmpeg_download>},
    {"write_workflow_output_binary_file", async, kAlone,
     &run_row<outputs::commands::write_workflow_output_binary_file, WorkflowOutputBody>},
    {"write_workflow_asset_metadata_file", async, kAlone,
     &run_row<outputs::commands::write_workflow_asset_metadata_file, Text<"workflowPath">, Text<"name">, Text<"content">>},
    {"download_url_bytes", async, kAlone, &run_row<output_download::commands::download_url_bytes, Text<"url">>,
     kMediaDownload},
    {"download_url_to_file", async, kAlone,
     &run_row<output_download::commands::download_url_to_file, Text<"url">, Text<"targetPath">>, kMediaDownload},
    {"get_workflow_tree", async, kAlone, &run_row<projects::commands::get_workflow_tree, Roots, Text<"workflowPath">>},
    {"import_project_files", async, kProjectImport, &run_project_import},
    {"list_workflow_output_files", async, kAlone,
     &run_row<outputs::commands::list_workflow_output_files, Text<"workflowPath">>},
    {"download_ffmpeg", async, kFfmpeg, &run_row<ffmpeg::commands::download_ffmpeg, Channel<"onProgress">>,
     PageWork::ffmpeg_download},
    {"cache_cloud_media", async, kAlone,
     &run_row<local_media::commands::cache_cloud_media, AllowAsset, Text<"key">, Text<"url">, Channel<"onProgress">>,
     kMediaDownload},
    {"list_local_outputs", async, kAlone, &run_row<local_media::commands::list_local_outputs, Roots, AllowAsset, OptText<"workflowPath">>},
    {"download_workflow_dependency", async, kAlone,
     &run_row<output_download::commands::download_workflow_dependency, Text<"workflowPath">, Text<"name">, Text<"url">,
              Channel<"onProgress">>,
     kMediaDownload},
    {"download_output_media", async, kAlone,
     &run_row<output_download::commands::download_output_media, OptText<"workflowPath">, Text<"name">, Text<"kind">, Text<"url">,
              Channel<"onProgress">>,
     kMediaDownload},
    {"prepare_timeline_media_cache", async, kTimelineMediaCache,
     &run_row<timeline::commands::prepare_timeline_media_cache, Roots, MediaCacheRequest<"request">>},
    {"probe_media", async, kMediaProbe, &run_row<ffmpeg::commands::probe_media, Roots, Text<"path">>},
    {"read_project_output_metadata_for_media", async, kAlone,
     &run_row<outputs::commands::read_project_output_metadata_for_media, Roots, Text<"path">>},
    {"read_media_preview_bytes", async, kAlone, &run_row<local_media::commands::read_media_preview_bytes, Roots, Text<"path">>},
    {"resolve_media_preview_path", async, kAlone, &run_row<local_media::commands::resolve_media_preview_path, Roots, AllowAsset, Text<"path">>},
    {"render_timeline", async, kTimelineRender,
     claimed_row<timeline::commands::render_timeline, AtDispatch<&timeline::commands::claim_timeline_render>, Roots,
                 Timeline<"timeline">, Text<"workflowPath">, OptText<"outputDir">, Channel<"onProgress">>,
     PageWork::timeline_export},
    {"install_studio_update", async, kAlone,
     &run_row<app_update::commands::install_studio_update, Updater, ResourceId<"updateRid">, Channel<"onEvent">>,
     PageWork::update_download},
    {"write_workspace_session", async, kAlone,
     claimed_row<workspace_session::commands::write_workspace_session,
                 AtDispatch<&workspace_session::take_session_write_ticket>, Text<"content">>},
    {"read_workspace_session", async, kAlone,
     claimed_row<workspace_session::commands::read_workspace_session,
                 AtDispatch<&workspace_session::mark_session_read>>},
    {"import_workflow_bytes", async, kAlone, &run_row<workflow_package::commands::import_workflow_bytes, WorkflowImportBody>},
    {"import_workflow_dependency", async, kAlone,
     &run_row<workflow_package::commands::import_workflow_dependency, Roots, Text<"workflowPath">, Text<"name">, Text<"path">,
              OptChannel<"onProgress">>},
    {"open_workflow_package", async, kAlone, &run_row<workflow_package::commands::open_workflow_package, Text<"path">>},
    {"save_workflow_package", async, kAlone,
     &run_row<workflow_package::commands::save_workflow_package, Text<"source">, Text<"destination">, Text<"content">>},
    {"ensure_workflow_draft", async, kAlone, &run_row<workflow_package::commands::ensure_workflow_draft, Text<"path">>},
    {"set_ffmpeg_path", async, kFfmpeg, &run_row<ffmpeg::commands::set_ffmpeg_path, OptText<"path">>},
    {"ffmpeg_status", async, kFfmpeg, &run_row<ffmpeg::commands::ffmpeg_status>},
};

// Taken from the array itself, so the index below always has one slot for each row.
constexpr std::size_t kRowCount = std::size(kRows);
// Adding or removing a row stops the build until this number is changed too, so a row cannot
// vanish or slip in unnoticed, for instance in a merge.
static_assert(kRowCount == 46);

// Row indexes in ascending byte order of the names, for binary search.
constexpr auto kSortedIndexes = [] {
  // Only indexes are sorted; the rows stay where they are, which lets command_rows() keep the
  // table's order. The result starts 26, 17, 6, for cache_cloud_media, cancel_ffmpeg_download and
  // cancel_timeline_render.
  std::array<std::size_t, kRowCount> order{};
  for (std::size_t i = 0; i < kRowCount; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) { return kRows[a].name < kRows[b].name; });
  return order;
}();

// Shortest and longest name length, in that order; find_command relies on the positions. With the
// present rows they are 11 (probe_media) and 38 (read_project_output_metadata_for_media), and they
// follow the table when a row changes.
constexpr auto kNameLengths = [] {
  std::size_t shortest = kRows[0].name.size();
  std::size_t longest = shortest;
  for (const CommandRow& row : kRows) {
    shortest = std::min(shortest, row.name.size());
    longest = std::max(longest, row.name.size());
  }
  return std::array<std::size_t, 2>{shortest, longest};
}();

// Sorting puts equal names side by side, so comparing each name with the one before it finds any
// duplicate. The loop starts at 1 because the first entry has no predecessor.
constexpr bool names_unique() {
  for (std::size_t i = 1; i < kRowCount; ++i) {
    if (kRows[kSortedIndexes[i - 1]].name == kRows[kSortedIndexes[i]].name) return false;
  }
  return true;
}
// A duplicate would leave one of the two rows out of reach of the binary search, so it fails the
// build instead.
static_assert(names_unique());

}  // namespace

// The returned pointer leads into the row storage, not to a copy, so the caller neither frees it
// nor has to keep `name` alive.
const CommandRow* find_command(std::string_view name) {
#ifdef ZUVI_TEST_HOOKS
  // Test rows are not in the sorted index, so they are scanned one by one. They come first: one
  // with the name of a table row would be found in its place, and their names are not bound by the
  // length limits below.
  for (const CommandRow& row : test_rows()) {
    if (row.name == name) return &row;
  }
#endif
  // Turns away names that cannot match before any comparison; the empty name ends here, since 0 is
  // below 11.
  if (name.size() < kNameLengths[0] || name.size() > kNameLengths[1]) return nullptr;
  // Finds the first name that is not less than the wanted one, which need not be equal. For
  // "cancel_render" it stops at cancel_timeline_render. The comparison must order names exactly as
  // the sort above did, or rows would be missed.
  const auto it = std::lower_bound(kSortedIndexes.begin(), kSortedIndexes.end(), name,
                                   [](std::size_t index, std::string_view wanted) { return kRows[index].name < wanted; });
  // The end test has to come first, because a name greater than every row's leaves nothing to
  // dereference. The equality test then rejects a mere neighbour such as the one for
  // "cancel_render".
  if (it == kSortedIndexes.end() || kRows[*it].name != name) return nullptr;
  return &kRows[*it];
}

// A view of the constant array, valid for the life of the program. Test rows are not part of it,
// even in builds where find_command finds them.
std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace zuvi::shell
