// The update installation command: finds the offered update in the window's
// resource table, then hands the download, the signature check and the
// installer's start to the self-update subsystem, whose blocking steps run
// as this command's jobs.

#include "app_update/studio_update.hpp"
#include "platform/known_folders.hpp"
#include "shell/command_bodies.hpp"
#include "shell/reply_writers.hpp"

namespace zuvi::shell::bodies {

CommandOutcome install_studio_update(CommandContext& ctx, std::uint32_t update_rid, ProgressChannel on_event) {
  const UpdaterAccess& updater = ctx.services.updater;
  auto update = updater.find_update ? updater.find_update(update_rid) : std::nullopt;
  if (!update) return std::unexpected("The resource id " + std::to_string(update_rid) + " is invalid.");

  app_update::StudioUpdateInstall request;
  request.update = std::move(*update);
  request.public_key = updater.public_key ? updater.public_key() : std::nullopt;
  request.local_data_folder = [] { return platform::known_folder(platform::KnownFolder::app_data); };
  // A page that has gone misses its events; the installation goes on.
  request.send_event = [on_event](const app_update::StudioUpdateEvent& event) {
    on_event.send_json(app_update::serialize_studio_update_event(event));
  };
  request.install = updater.install
                        ? updater.install
                        : [](const app_update::UpdateResource&, std::string) -> std::expected<void, std::string> {
    return std::unexpected(std::string("The updater is not available."));
  };
  request.run_job = [&ctx](std::function<app_update::JobAnswer()> job) {
    return ctx.run_blocking([&]() -> std::expected<app_update::JobAnswer, std::string> { return job(); });
  };
  request.stop = ctx.stop_token();
  return to_outcome(app_update::install_studio_update(request));
}

}  // namespace zuvi::shell::bodies
