#pragma once

// The update installation command as the command table calls it, and the
// window's updater as that command reaches it.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "app_update/update_resource.hpp"
#include "core/command_reply.hpp"
#include "core/command_run.hpp"
#include "core/progress_channel.hpp"

namespace zuvi::app_update {

// The window shell's updater. Unset members mean there is no updater: no
// update is found and none installs.
struct UpdaterAccess {
  // The update the window's resource table holds under `rid`; none when the
  // number names nothing or something else. The table is locked only for
  // the lookup.
  std::function<std::optional<UpdateResource>(std::uint32_t rid)> find_update;
  // The verifying key of the updater settings; none when not configured.
  std::function<std::optional<std::string>()> public_key;
  // Starts the installer with the verified package unless the stop comes
  // first; the application then exits once the command has answered. Fails
  // only when no installer started.
  std::function<std::expected<void, std::string>(const UpdateResource&, std::string bytes, std::stop_token stop)>
      install;
};

namespace commands {

// Finds the offered update in the window's resource table, then hands the
// download, the signature check and the installer's start to the
// self-update steps, whose blocking parts run as this command's jobs.
CommandOutcome install_studio_update(core::CommandRun& run, const UpdaterAccess& updater, std::uint32_t update_rid,
                                     core::ProgressChannel on_event);

}  // namespace commands

}  // namespace zuvi::app_update
