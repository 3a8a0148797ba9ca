/*
 * Gives the C++ shape of the application commands once their arguments have been read from JSON or
 * a raw body. A body receives the context by reference, for services and blocking jobs, and its
 * arguments by value, so it owns the strings and lists and can move them into a job. An optional
 * alias marks an argument the caller may leave out. Success and failure both come back through the
 * returned CommandOutcome. The grouping below does not set how a command runs: that is the `mode`
 * of its row in command_table.cpp.
 */
#pragma once

// One function per application command, called with the arguments the
// command table has read. Subsystems replace a placeholder by calling their
// own function here; the table itself does not change.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/command_args.hpp"
#include "shell/command_context.hpp"
#include "shell/progress_channel.hpp"
#include "shell/request_types.hpp"

namespace zuvi::shell::bodies {

using Text = std::string;
using OptText = std::optional<std::string>;
using Texts = std::vector<std::string>;
using OptChannel = std::optional<ProgressChannel>;

// Synchronous commands.
CommandOutcome delete_output_file(CommandContext& ctx, Text path);
CommandOutcome open_external_url(CommandContext& ctx, Text url);
// The row reads "paths" before "targetPath", the same order as these parameters.
CommandOutcome copy_project_items(CommandContext& ctx, Texts paths, Text target_path);
CommandOutcome resolve_media_file_path(CommandContext& ctx, Text path);
CommandOutcome cancel_timeline_render(CommandContext& ctx);
CommandOutcome reveal_output_file(CommandContext& ctx, Text path);
CommandOutcome reveal_project_item(CommandContext& ctx, Text path);
// Both arguments are plain strings, so the compiler cannot notice a swap; the row must go on
// reading "path" before "name".
CommandOutcome rename_project_item(CommandContext& ctx, Text path, Text name);
CommandOutcome write_text_file(CommandContext& ctx, Text path, Text content);
CommandOutcome create_project_folder(CommandContext& ctx, Text parent_path, Text name);
CommandOutcome delete_project_item(CommandContext& ctx, Text path);
CommandOutcome open_output_file(CommandContext& ctx, Text path);
// An absent path arrives as an empty optional, which is not the same as an empty string; test it
// before dereferencing.
CommandOutcome storage_space(CommandContext& ctx, OptText workflow_path);
CommandOutcome get_app_storage_settings(CommandContext& ctx);
CommandOutcome update_app_storage_settings(CommandContext& ctx, StorageSettingsUpdate update);
CommandOutcome cancel_ffmpeg_download(CommandContext& ctx);
CommandOutcome write_workflow_asset_metadata_file(CommandContext& ctx, Text workflow_path, Text name, Text content);

// Asynchronous commands (run in a task on the runtime).
CommandOutcome copy_output_file(CommandContext& ctx, Text source_path, Text target_path);
CommandOutcome read_output_file(CommandContext& ctx, Text path);
CommandOutcome download_url_bytes(CommandContext& ctx, Text url);
CommandOutcome download_url_to_file(CommandContext& ctx, Text url, Text target_path);
CommandOutcome get_workflow_tree(CommandContext& ctx, Text workflow_path);
CommandOutcome import_project_files(CommandContext& ctx, std::vector<ProjectImportFileInput> files, Text target_path);
CommandOutcome list_workflow_output_files(CommandContext& ctx, Text workflow_path);
CommandOutcome download_ffmpeg(CommandContext& ctx, ProgressChannel on_progress);
// `key` and `url` have the same type, so only their order, here and in the row, keeps them apart.
CommandOutcome cache_cloud_media(CommandContext& ctx, Text key, Text url, ProgressChannel on_progress);
CommandOutcome list_local_outputs(CommandContext& ctx, OptText workflow_path);
CommandOutcome download_workflow_dependency(CommandContext& ctx, Text workflow_path, Text name, Text url,
                                            ProgressChannel on_progress);
// Three strings follow each other here, read by the row as "name", "kind", "url". Unlike in
// `download_workflow_dependency`, the workflow path may be absent.
CommandOutcome download_output_media(CommandContext& ctx, OptText workflow_path, Text name, Text kind, Text url,
                                     ProgressChannel on_progress);
CommandOutcome prepare_timeline_media_cache(CommandContext& ctx, TimelineMediaCacheRequest request);
CommandOutcome probe_media(CommandContext& ctx, Text path);
CommandOutcome read_project_output_metadata_for_media(CommandContext& ctx, Text path);
CommandOutcome read_media_preview_bytes(CommandContext& ctx, Text path);
CommandOutcome resolve_media_preview_path(CommandContext& ctx, Text path);
CommandOutcome render_timeline(CommandContext& ctx, RenderTimelineRequest timeline, Text workflow_path,
                               OptText output_dir, ProgressChannel on_progress);
// The id is an unsigned 32-bit number, so it can hold 0 to 4294967295. The channel's JSON key is
// "onEvent", not the "onProgress" of the other commands with a channel.
CommandOutcome install_studio_update(CommandContext& ctx, std::uint32_t update_rid, ProgressChannel on_event);
CommandOutcome write_workspace_session(CommandContext& ctx, Text content);
CommandOutcome read_workspace_session(CommandContext& ctx);
CommandOutcome write_workflow_output_binary_file(CommandContext& ctx, args::WorkflowBytesImport request);
// Takes the same request type as `write_workflow_output_binary_file`; the rows tell them apart by
// reading it with different argument kinds, WorkflowImportBody here and WorkflowOutputBody there.
CommandOutcome import_workflow_bytes(CommandContext& ctx, args::WorkflowBytesImport request);
// `import_project_files` with one file's content as the raw body.
CommandOutcome import_project_file_body(CommandContext& ctx, args::ProjectBytesImport request);
// The channel is optional here, so a body must check that it is present before reporting progress.
CommandOutcome import_workflow_dependency(CommandContext& ctx, Text workflow_path, Text name, Text path,
                                          OptChannel on_progress);
CommandOutcome open_workflow_package(CommandContext& ctx, Text path);
// Three strings in a row: keep source, destination, content in step with the row's reading order.
CommandOutcome save_workflow_package(CommandContext& ctx, Text source, Text destination, Text content);
CommandOutcome ensure_workflow_draft(CommandContext& ctx, Text path);
CommandOutcome set_ffmpeg_path(CommandContext& ctx, OptText path);
CommandOutcome ffmpeg_status(CommandContext& ctx);

}  // namespace zuvi::shell::bodies
