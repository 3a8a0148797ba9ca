/*
 * Connects the update command to the self-update steps. It looks up the offered update, packs the
 * window's updater, the progress channel and the running command into one request, and turns the
 * result into a command outcome.
 */
#include "app_update/commands.hpp"

#include "app_update/studio_update.hpp"
#include "platform/known_folders.hpp"

namespace zuvi::app_update::commands {

CommandOutcome install_studio_update(core::CommandRun& run, const UpdaterAccess& updater, std::uint32_t update_rid,
                                     core::ProgressChannel on_event) {
  // A missing lookup function and an unknown id end in the same error.
  auto update = updater.find_update ? updater.find_update(update_rid) : std::nullopt;
  if (!update) return std::unexpected("The resource id " + std::to_string(update_rid) + " is invalid.");

  StudioUpdateInstall request;
  request.update = std::move(*update);
  request.public_key = updater.public_key ? updater.public_key() : std::nullopt;
  request.local_data_folder = [] { return platform::known_folder(platform::KnownFolder::app_data); };
  // The call ends with the page that asked for it (its stop source) until
  // the installer starts; events a page missed are not sent again.
  request.send_event = [on_event](const StudioUpdateEvent& event) {
    on_event.send_json(serialize_studio_update_event(event));
  };
  // Calling an empty std::function would throw, so a stand-by that answers with an error takes its
  // place.
  request.install = updater.install
                        ? updater.install
                        : [](const UpdateResource&, std::string, std::stop_token) -> std::expected<void, std::string> {
    return std::unexpected(std::string("The updater is not available."));
  };
  // `run` is held by reference and must outlive the request; `job` lives only as long as this
  // call.
  request.run_job = [&run](std::function<JobAnswer()> job) {
    return run.run_blocking([&]() -> std::expected<JobAnswer, std::string> { return job(); });
  };
  request.stop = run.stop_token();
  return to_outcome(app_update::install_studio_update(request));
}

}  // namespace zuvi::app_update::commands
