/*
 * Carries out the commands: a body passes its typed arguments, with the services the work needs,
 * to the module that does it and turns the result into the command's outcome. The first group
 * works on the calling thread; the second puts its work into a job through `ctx.run_blocking`,
 * with `download_ffmpeg` downloading on its own thread before that. These jobs capture parameters
 * by reference and so rely on `run_blocking` returning after the job has ended. State that spans
 * calls sits in the render state and the FFmpeg download slot, through which the cancel commands
 * reach running work.
 */
#include "shell/command_bodies.hpp"

#include "ffmpeg/ffmpeg_location.hpp"
#include "ffmpeg/managed_download.hpp"
#include "ffmpeg/managed_install.hpp"
#include "ffmpeg/media_probe.hpp"
#include "ffmpeg/path_setting.hpp"
#include "local_media/local_outputs.hpp"
#include "local_media/media_cache.hpp"
#include "local_media/media_previews.hpp"
#include "output_download/download_commands.hpp"
#include "output_download/whole_download.hpp"
#include "outputs/metadata_document.hpp"
#include "outputs/metadata_lookup.hpp"
#include "outputs/output_files.hpp"
#include "outputs/output_folder.hpp"
#include "platform/known_folders.hpp"
#include "projects/project_commands.hpp"
#include "shell/desktop_openers.hpp"
#include "shell/ffmpeg_download_slot.hpp"
#include "shell/reply_writers.hpp"
#include "shell/timeline_render_state.hpp"
#include "storage/disk_space.hpp"
#include "storage/storage_settings.hpp"
#include "timeline/media_cache.hpp"
#include "workflow_package/content_addressed.hpp"
#include "workflow_package/drafts.hpp"
#include "workflow_package/package_save.hpp"
#include "workspace_session/workspace_session_commands.hpp"

namespace zuvi::shell::bodies {

namespace {

// Download progress onto the call's channel.
core::ProgressFn progress_to(const ProgressChannel& channel) {
  // The channel is copied into the function, which may therefore be called after the caller's
  // `channel` is gone.
  return [channel](const DownloadProgress& progress) { channel.send(progress); };
}

// One progress call of the FFmpeg download as the fraction the page shows.
void report_ffmpeg_download_progress(const ProgressChannel& channel, std::uint64_t received,
                                     std::optional<std::uint64_t> total) {
  channel.send_fraction(ffmpeg::ffmpeg_download_fraction(received, total));
}

// The media probe's blocking job: the duration, or none, as the probe's reply.
CommandOutcome probe_media_job(const projects::WorkflowFileRoots& roots, const std::string& path) {
  auto duration = ffmpeg::probe_media_file(roots, path);
  if (!duration) return std::unexpected(std::move(duration.error()));
  return reply_value(MediaProbeResult{*duration});
}

}  // namespace

// --- Synchronous commands -------------------------------------------------

CommandOutcome delete_output_file(CommandContext& ctx, Text path) {
  return to_outcome(outputs::delete_output_file(ctx.services.workflow_roots, path));
}

// The qualified name is needed: inside `bodies` the plain one finds this function, not the one
// that opens the address.
CommandOutcome open_external_url(CommandContext&, Text url) { return to_outcome(shell::open_external_url(url)); }

CommandOutcome copy_project_items(CommandContext& ctx, Texts paths, Text target_path) {
  return to_outcome(projects::copy_project_items(ctx.services.workflow_roots, paths, target_path));
}

CommandOutcome resolve_media_file_path(CommandContext& ctx, Text path) {
  return to_outcome(outputs::resolve_media_file_path(ctx.services.workflow_roots, path));
}

CommandOutcome cancel_timeline_render(CommandContext&) {
  // Whether a render was running is not looked at, so the page gets the same empty answer either
  // way.
  timeline_render_state().request_cancel();
  return reply_none();
}

CommandOutcome reveal_output_file(CommandContext& ctx, Text path) {
  return to_outcome(outputs::reveal_output_file(ctx.services.workflow_roots, path));
}

// After its project item check, the body is shell::reveal_in_explorer.
CommandOutcome reveal_project_item(CommandContext& ctx, Text path) {
  return to_outcome(projects::reveal_project_item(ctx.services.workflow_roots, path));
}

CommandOutcome rename_project_item(CommandContext& ctx, Text path, Text name) {
  return to_outcome(projects::rename_project_item(ctx.services.workflow_roots, path, name));
}

CommandOutcome write_text_file(CommandContext&, Text path, Text content) {
  return to_outcome(shell::write_text_file(path, content));
}

CommandOutcome create_project_folder(CommandContext& ctx, Text parent_path, Text name) {
  return to_outcome(projects::create_project_folder(ctx.services.workflow_roots, parent_path, name));
}

CommandOutcome delete_project_item(CommandContext& ctx, Text path) {
  return to_outcome(projects::delete_project_item(ctx.services.workflow_roots, path));
}

CommandOutcome open_output_file(CommandContext& ctx, Text path) {
  return to_outcome(outputs::open_output_file(ctx.services.workflow_roots, path));
}

CommandOutcome storage_space(CommandContext&, OptText workflow_path) {
  return to_outcome(storage::storage_space(workflow_path));
}

CommandOutcome get_app_storage_settings(CommandContext&) { return to_outcome(storage::get_app_storage_settings()); }

CommandOutcome update_app_storage_settings(CommandContext&, StorageSettingsUpdate update) {
  // Saved before the prune starts, and a refused update starts none.
  auto saved = storage::update_app_storage_settings(update);
  // A lowered limit or a new cache folder is applied at once, not at the next download.
  if (saved) local_media::spawn_cloud_media_prune();
  return to_outcome(std::move(saved));
}

CommandOutcome cancel_ffmpeg_download(CommandContext&) {
  // Reaches the stop source that `download_ffmpeg` registered in this slot. Once that call has
  // given the slot back, there is nothing of it to cancel, and the answer is empty all the same.
  ffmpeg_download_task().cancel();
  return reply_none();
}

CommandOutcome write_workflow_asset_metadata_file(CommandContext&, Text workflow_path, Text name, Text content) {
  return to_outcome(outputs::write_workflow_asset_metadata_file(workflow_path, name, content));
}

// --- Asynchronous commands ------------------------------------------------

// The body streams in while it is written: a blocking job, so the window
// never waits on the page's upload.
CommandOutcome write_workflow_output_binary_file(CommandContext& ctx, args::WorkflowBytesImport request) {
  // `request.body` is dereferenced untested: the argument kind has refused a call without a raw
  // body before this point.
  return ctx.run_blocking([&] {
    return to_outcome(outputs::write_workflow_output_binary_file(request.workflow_path, request.name, *request.body));
  });
}

// A transfer holds its thread until the server answers: a blocking job.
CommandOutcome download_url_bytes(CommandContext& ctx, Text url) {
  // A job that takes a stop token passes it into the transfer, so that a cancelled call can end
  // the wait for the server instead of holding the thread.
  return ctx.run_blocking(
      [&](std::stop_token stop) { return to_outcome(output_download::download_url_bytes(url, std::move(stop))); });
}

CommandOutcome download_url_to_file(CommandContext& ctx, Text url, Text target_path) {
  return ctx.run_blocking([&](std::stop_token stop) {
    return to_outcome(output_download::download_url_to_file(url, target_path, std::move(stop)));
  });
}

// A whole file read or copied: blocking jobs, so the window never waits on a
// large file.
CommandOutcome read_output_file(CommandContext& ctx, Text path) {
  return ctx.run_blocking([&] { return to_outcome(outputs::read_output_file(ctx.services.workflow_roots, path)); });
}

CommandOutcome copy_output_file(CommandContext& ctx, Text source_path, Text target_path) {
  return ctx.run_blocking(
      [&] { return to_outcome(outputs::copy_output_file(ctx.services.workflow_roots, source_path, target_path)); });
}

CommandOutcome get_workflow_tree(CommandContext& ctx, Text workflow_path) {
  return ctx.run_blocking([&] { return to_outcome(projects::get_workflow_tree(ctx.services.workflow_roots, workflow_path)); });
}

CommandOutcome import_project_files(CommandContext& ctx, std::vector<ProjectImportFileInput> files,
                                    Text target_path) {
  // Serves two commands: the page's own list of files, and a single raw body that
  // `import_project_file_body` wraps in a list of one.
  return ctx.run_blocking(
      [&] { return to_outcome(projects::import_project_files(ctx.services.workflow_roots, files, target_path)); });
}

CommandOutcome list_workflow_output_files(CommandContext& ctx, Text workflow_path) {
  return ctx.run_blocking([&] { return to_outcome(outputs::list_workflow_outputs(workflow_path)); });
}

// The download runs here, on this command's blocking thread; the
// installation is a job of its own, so that a cancel stops the wait for it
// while it runs to its end.
CommandOutcome download_ffmpeg(CommandContext& ctx, ProgressChannel on_progress) {
  // Looked up before the slot is taken, so a call without a data folder leaves the slot free for
  // others.
  const auto tools = ffmpeg::ffmpeg_tools_dir();
  if (!tools) return std::unexpected(ffmpeg::ffmpeg_download_failed_message("no data folder"));
  // A second call never takes the slot, the cache lock or the cache from
  // the running one, which its cancel command keeps reaching.
  std::optional registration = ffmpeg_download_task().try_register(ctx.stop_source());
  // No registration means another download holds the slot, and this call ends without starting
  // anything. While held, it ties the cancel command to this call's stop source.
  if (!registration) return std::unexpected(std::string(ffmpeg::ffmpeg_download_busy));

  // The callbacks set below capture from this frame by reference, so the download must be run from
  // here and must not call them after it returns.
  ffmpeg::FfmpegDownload download;
  download.tools_dir = *tools;
  download.client = ffmpeg::ffmpeg_download_client();
  download.url = ffmpeg::ffmpeg_download_url();
  download.digest = ffmpeg::ffmpeg_download_sha256();
  download.on_progress = [&on_progress](std::uint64_t received, std::optional<std::uint64_t> total) {
    report_ffmpeg_download_progress(on_progress, received, total);
  };
  download.stop = ctx.stop_token();
  // Runs the installation as a separate job and answers in one of three ways: none when the wait
  // was stopped or the job was cancelled, an error text when the job itself failed, and otherwise
  // the installation's own result, which may again be a refusal.
  download.run_install = [&ctx](std::function<CommandResult<void>()> install)
      -> std::optional<ffmpeg::InstallJobResult> {
    // The job owns `install` and a copy of the command name, since after a cancel it goes on when
    // this frame may be gone; a captured reference would then dangle.
    auto job = ctx.services.runtime.spawn_blocking([install = std::move(install), command = std::string(ctx.command())] {
#ifdef ZUVI_TEST_HOOKS
      // Thrown inside the job before `install` is called, so an injected failure leaves the
      // installation unstarted.
      if (auto injected = test_hooks::blocking_job_failure(command)) throw std::runtime_error(*injected);
#endif
      return install();
    });
    auto answered = job.wait(ctx.stop_token());
    if (!answered) return std::nullopt;
    if (!*answered) {
      // A cancelled job is answered like a stopped wait, so the download sees a cancel and not a
      // failure with a text.
      if (answered->error().kind == JobFailure::Kind::cancelled) return std::nullopt;
      return ffmpeg::InstallJobResult(std::unexpect, std::move(answered->error().text));
    }
    // One star opens the answer of the wait, the other the job's result; what is left is the
    // success or refusal that `install` returned.
    return ffmpeg::InstallJobResult(std::move(**answered));
  };
  if (auto fetched = ffmpeg::run_ffmpeg_download(download); !fetched) return std::unexpected(std::move(fetched.error()));
  // Ended by hand ahead of the closing job; on the failed return above, the registration ends with
  // the frame instead.
  registration.reset();

  // The download is over: a cancel from now on has nothing to stop.
  CommandContext after(ctx.services, ctx.invocation, ffmpeg::ffmpeg_task_failed_prefix);
  // `after` carries the prefix for FFmpeg task failures, so a failure of this last job is worded
  // with it and not as one of `ctx`. What the job returns is the answer to the whole command.
  return after.run_blocking([] { return to_outcome(ffmpeg::download_ffmpeg_job()); });
}

CommandOutcome cache_cloud_media(CommandContext& ctx, Text key, Text url, ProgressChannel on_progress) {
  return ctx.run_blocking([&](std::stop_token stop) {
    return to_outcome(local_media::cache_cloud_media(key, url, progress_to(on_progress), std::move(stop),
                                                     ctx.services.allow_asset_file));
  });
}

CommandOutcome list_local_outputs(CommandContext& ctx, OptText workflow_path) {
  // The return type is spelled out because the branches return different types, an unexpected
  // error and a reply, from which no single type can be deduced.
  return ctx.run_blocking([&]() -> CommandOutcome {
    // Loaded anew in each call, so the listing goes by the settings in force now; if they cannot
    // be loaded, nothing is listed.
    auto storage = storage::load_effective_storage();
    if (!storage) return std::unexpected(std::move(storage.error()));
    // A view into `workflow_path`, not a copy; it stays good because the parameter outlives the
    // job.
    const auto given = workflow_path ? std::optional<std::string_view>(*workflow_path) : std::nullopt;
    return reply_value(local_media::list_local_outputs(ctx.services.workflow_roots, storage->workflow_dir.native(),
                                                       given, ctx.services.allow_asset_file));
  });
}

CommandOutcome download_workflow_dependency(CommandContext& ctx, Text workflow_path, Text name, Text url,
                                            ProgressChannel on_progress) {
  return ctx.run_blocking([&](std::stop_token stop) {
    return to_outcome(output_download::download_workflow_dependency(workflow_path, name, url,
                                                                    progress_to(on_progress), std::move(stop)));
  });
}

CommandOutcome download_output_media(CommandContext& ctx, OptText workflow_path, Text name, Text kind, Text url,
                                     ProgressChannel on_progress) {
  return ctx.run_blocking([&](std::stop_token stop) {
    return to_outcome(output_download::download_output_media(workflow_path, name, kind, url,
                                                             progress_to(on_progress), std::move(stop)));
  });
}

CommandOutcome prepare_timeline_media_cache(CommandContext& ctx, TimelineMediaCacheRequest request) {
  return ctx.run_blocking(
      [&] { return to_outcome(timeline::build_timeline_media_cache(ctx.services.workflow_roots, request)); });
}

CommandOutcome probe_media(CommandContext& ctx, Text path) {
  return ctx.run_blocking([&] { return probe_media_job(ctx.services.workflow_roots, path); });
}

CommandOutcome read_project_output_metadata_for_media(CommandContext& ctx, Text path) {
  return ctx.run_blocking(
      [&] { return to_outcome(outputs::find_output_metadata_for_media(ctx.services.workflow_roots, path)); });
}

// Read as a blocking job: the runtime has no asynchronous file read.
CommandOutcome read_media_preview_bytes(CommandContext& ctx, Text path) {
  return ctx.run_blocking([&]() -> CommandOutcome {
    auto bytes = local_media::read_media_preview_bytes(ctx.services.workflow_roots, path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return CommandReply::bytes(std::move(*bytes));
  });
}

CommandOutcome resolve_media_preview_path(CommandContext& ctx, Text path) {
  return ctx.run_blocking([&] {
    return to_outcome(
        local_media::resolve_media_preview_path(ctx.services.workflow_roots, path, ctx.services.allow_asset_file));
  });
}

CommandOutcome write_workspace_session(CommandContext& ctx, Text content) {
  return ctx.run_blocking([&]() -> CommandOutcome {
    // `read_workspace_session` asks for the same known folder; change both together, or a saved
    // session is no longer found.
    auto folder = platform::known_folder(platform::KnownFolder::app_config);
    if (!folder) return std::unexpected(folder.error());
    return to_outcome(workspace_session::write_workspace_session(content, *folder));
  });
}

CommandOutcome read_workspace_session(CommandContext& ctx) {
  return ctx.run_blocking([]() -> CommandOutcome {
    auto folder = platform::known_folder(platform::KnownFolder::app_config);
    if (!folder) return std::unexpected(folder.error());
    auto content = workspace_session::read_workspace_session(*folder);
    // Two layers: a read that failed is refused here, while a read that succeeded without content
    // is no refusal and answers none below.
    if (!content) return std::unexpected(content.error());
    return reply_optional_string(*content);
  });
}

CommandOutcome import_workflow_bytes(CommandContext& ctx, args::WorkflowBytesImport request) {
  return ctx.run_blocking([&] {
    return to_outcome(workflow_package::import_workflow_bytes(request.workflow_path, request.name, *request.body));
  });
}

CommandOutcome import_project_file_body(CommandContext& ctx, args::ProjectBytesImport request) {
  // Puts the dropped file into the list form that `import_project_files` takes. No job is started
  // here: the callee starts it and owns the list by value.
  std::vector<ProjectImportFileInput> files(1);
  files[0].name = std::move(request.name);
  files[0].body = std::move(request.body);
  return import_project_files(ctx, std::move(files), std::move(request.target_path));
}

CommandOutcome import_workflow_dependency(CommandContext& ctx, Text workflow_path, Text name, Text path,
                                          OptChannel on_progress) {
  return ctx.run_blocking([&] {
    // Without a channel the function stays empty, which the import has to test before calling it.
    const core::ProgressFn report = on_progress ? progress_to(*on_progress) : core::ProgressFn();
    return to_outcome(
        workflow_package::import_workflow_dependency(ctx.services.workflow_roots, workflow_path, name, path, report));
  });
}

CommandOutcome open_workflow_package(CommandContext& ctx, Text path) {
  return ctx.run_blocking([&] { return to_outcome(workflow_package::open_workflow_package(path)); });
}

CommandOutcome save_workflow_package(CommandContext& ctx, Text source, Text destination, Text content) {
  return ctx.run_blocking(
      [&] { return to_outcome(workflow_package::save_workflow_package(source, destination, content)); });
}

CommandOutcome ensure_workflow_draft(CommandContext& ctx, Text path) {
  return ctx.run_blocking([&] { return to_outcome(workflow_package::ensure_workflow_draft(path)); });
}

CommandOutcome set_ffmpeg_path(CommandContext& ctx, OptText path) {
  // An absent path is handed on as none, not refused, so the job can tell it from a given one.
  return ctx.run_blocking([&] { return to_outcome(ffmpeg::set_ffmpeg_path_job(path)); });
}

CommandOutcome ffmpeg_status(CommandContext& ctx) {
  // The status comes without a failure of its own, so it is wrapped directly instead of through
  // `to_outcome`.
  return ctx.run_blocking([]() -> CommandOutcome { return reply_value(ffmpeg::build_ffmpeg_status()); });
}

}  // namespace zuvi::shell::bodies
