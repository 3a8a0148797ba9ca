/*
 * Forwards each command to the function that does its work and turns the result, or its error
 * text, into a command outcome. Work that may take long goes through `run_blocking`; its jobs
 * capture the parameters by reference, so they count on being finished before `run_blocking`
 * returns. Only the saving of settings runs directly and leaves its slow part to a thread.
 */
#include "local_media/commands.hpp"

#include "core/propagate.hpp"
#include "local_media/local_outputs.hpp"
#include "local_media/media_cache.hpp"
#include "local_media/media_previews.hpp"
#include "storage/storage_settings.hpp"

namespace zuvi::local_media::commands {

CommandOutcome update_app_storage_settings(CommandRun&, storage::StorageSettingsUpdate update) {
  auto saved = storage::update_app_storage_settings(update);
  // The prune loads the stored settings itself, so it must come after the save to see the new
  // limit and folder. A failed save starts none, and the reply does not wait for the trim.
  if (saved) spawn_cloud_media_prune();
  return to_outcome(std::move(saved));
}

CommandOutcome cache_cloud_media(CommandRun& run, AllowAssetFile allow_asset_file, std::string key, std::string url,
                                 core::ProgressChannel on_progress) {
  return run.run_blocking([&](std::stop_token stop) {
    return to_outcome(local_media::cache_cloud_media(key, url, core::progress_to(on_progress), std::move(stop),
                                                     allow_asset_file));
  });
}

CommandOutcome list_local_outputs(CommandRun& run, const WorkflowFileRoots& roots, AllowAssetFile allow_asset_file,
                                  std::optional<std::string> workflow_path) {
  return run.run_blocking([&]() -> CommandOutcome {
    // When the settings cannot be loaded the command ends here with that error.
    ZUVI_TRY(storage, storage::load_effective_storage());
    const auto given = workflow_path ? std::optional<std::string_view>(*workflow_path) : std::nullopt;
    return reply_value(local_media::list_local_outputs(roots, storage->workflow_dir.native(), given, allow_asset_file));
  });
}

// Read as a blocking job: the runtime has no asynchronous file read.
CommandOutcome read_media_preview_bytes(CommandRun& run, const WorkflowFileRoots& roots, std::string path) {
  return run.run_blocking([&]() -> CommandOutcome {
    ZUVI_TRY(bytes, local_media::read_media_preview_bytes(roots, path));
    return CommandReply::bytes(std::move(*bytes));
  });
}

CommandOutcome resolve_media_preview_path(CommandRun& run, const WorkflowFileRoots& roots,
                                          AllowAssetFile allow_asset_file, std::string path) {
  return run.run_blocking(
      [&] { return to_outcome(local_media::resolve_media_preview_path(roots, path, allow_asset_file)); });
}

}  // namespace zuvi::local_media::commands
