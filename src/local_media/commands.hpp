#pragma once

// The local media commands as the command table calls them: parsed
// arguments in, the reply or one error text out.

#include <optional>
#include <string>

#include "core/command_reply.hpp"
#include "core/command_run.hpp"
#include "core/progress_channel.hpp"
#include "local_media/allow_asset_file.hpp"
#include "projects/workflow_file_roots.hpp"
#include "storage/storage_settings.hpp"

namespace zuvi::local_media::commands {

using core::CommandRun;
using projects::WorkflowFileRoots;

// Saves the storage settings; a lowered limit or a new cache folder is
// applied to the media cache at once, not at the next download.
CommandOutcome update_app_storage_settings(CommandRun& run, storage::StorageSettingsUpdate update);

CommandOutcome cache_cloud_media(CommandRun& run, AllowAssetFile allow_asset_file, std::string key, std::string url,
                                 core::ProgressChannel on_progress);
CommandOutcome list_local_outputs(CommandRun& run, const WorkflowFileRoots& roots, AllowAssetFile allow_asset_file,
                                  std::optional<std::string> workflow_path);
CommandOutcome read_media_preview_bytes(CommandRun& run, const WorkflowFileRoots& roots, std::string path);
CommandOutcome resolve_media_preview_path(CommandRun& run, const WorkflowFileRoots& roots,
                                          AllowAssetFile allow_asset_file, std::string path);

}  // namespace zuvi::local_media::commands
